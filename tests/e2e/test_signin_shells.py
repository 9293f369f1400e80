"""Shared sign-in between real shells: the start-up hand-off, the page commands and the
following of a sign-out, on the sandbox's keyring and the stand-in platform over HTTPS. Shells
of one test share one store directory and the one keyring, as shells of one user do.

Every test ends with a scan of all that its programs wrote for the tokens and tickets that the
platform issued or received during the test: none may appear."""

from __future__ import annotations

import json
import os
import re
import sys
import time
from pathlib import Path

import pytest

from harness import (BUILT_IN_START, E2E_DIR, PLATFORM_HOST2, invoke_js, program_env, run,
                     wait_until)
from test_signin_platform import call, ticket_for

sys.path.insert(0, str(E2E_DIR / "platform"))  # "platform" itself names a standard module
from api_client import PlatformApi  # noqa: E402

VAULT = {"service": "virel.desktop.signin", "username": "shared"}
LOG = "[virel-signin] "
ELSEWHERE = LOG + "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
NO_BUS = "unix:path=/nonexistent/bus"
SEEN: set[str] = set()  # every secret of the suites so far


class Signin:
    """One test's sign-in world: the platform API, the keyring entry and the store directory
    that its shells share."""

    def __init__(self, platform, keyring, start_shell, tmp_path: Path):
        self.platform, self.keyring, self._start_shell = platform, keyring, start_shell
        self.api = PlatformApi(platform)
        self.dir = tmp_path / "store"
        self.tmp = tmp_path
        self.issued: set[str] = set()

    # -- the store ------------------------------------------------------------------------

    def env(self, **extra: str | None) -> dict[str, str | None]:
        return {"VIREL_SIGNIN_DIR": str(self.dir), **extra}

    def record(self) -> dict | None:
        text = self.keyring.lookup(**VAULT)
        return json.loads(text) if text else None

    def seed(self, user: str = "ana") -> dict:
        """A real client session of a new user, stored as the shared record."""
        user, access = self.user(user)
        session = call("POST", "/api/sso/client-session", {"ticket": ticket_for(access)})[2]
        record = {"v": 1, "user_id": user, "refresh_token": session["refreshToken"],
                  "updated_at": 1}
        self.keyring.store(json.dumps(record, separators=(",", ":")), **VAULT)
        return record

    def user(self, user: str) -> tuple[str, str]:
        user, access = self.api.create_user(user)
        self.issued.add(access)
        return user, access

    def stamp(self) -> int | None:
        path = self.dir / "signed-out-at"
        return int(path.read_text()) if path.exists() else None

    def hold_lock(self) -> None:
        """A live holder: a fresh lock file, as another shell inside its operation leaves."""
        self.dir.mkdir(mode=0o700, exist_ok=True)
        (self.dir / "device.lock").write_text("1\n")

    # -- shells ---------------------------------------------------------------------------

    def address(self, who: str) -> str:
        return f"{BUILT_IN_START}&who={who}"

    def launch(self, who: str = "A", **env: str | None):
        """A shell started on its own address of the panel."""
        return self._start_shell([self.address(who)], env=self.env(**env))

    def start(self, who: str = "A", **env: str | None):
        """A shell started on its own address of the panel, and its first page there."""
        shell = self.launch(who, **env)
        agent = self.platform.wait_agent(href_prefix=self.address(who), top=True, timeout=30)
        return shell, agent

    def invoke(self, who: str, command: str, args: dict | None = None, href: str | None = None,
               timeout: float = 15) -> dict:
        return self.platform.invoke(command, args, href_prefix=href or self.address(who),
                                    top=True, timeout=timeout)

    def set_probe_cookie(self, href: str) -> None:
        """Gives the page a cookie of its own and makes sure the page sends it."""
        mark = self.last_request()
        self.platform.run_js("document.cookie = 'probe=1; path=/; Secure'; "
                             "await fetch('/e2e/signin/probe'); return null", href_prefix=href)
        assert "probe=1" in self.cookies_sent("/e2e/signin/probe", mark)

    def cookies_sent(self, path: str, since: int, who: str | None = None) -> str:
        """The Cookie header of the newest GET of path after request `since`."""
        got = [r for r in self.platform.requests(since=since) if r["path"] == path
               and r["method"] == "GET" and (who is None or r["query"].get("who") == who)]
        assert got, f"no request of {path} after {since}"
        return got[-1]["headers"].get("cookie", "")

    def api_calls(self, since: int = 0) -> list[str]:
        return [r["path"] for r in self.platform.requests(since=since)
                if r["path"].startswith("/api/")]

    def last_request(self) -> int:
        return max((r["seq"] for r in self.platform.requests()), default=0)

    # -- the scan -------------------------------------------------------------------------

    def secrets(self) -> set[str]:
        """Every access token, refresh token and ticket seen going to the platform, the
        issued ones and the one in the keyring."""
        found = set(self.issued)
        for r in self.platform.requests():
            auth = r["headers"].get("authorization", "")
            if auth.startswith("Bearer "):
                found.add(auth[len("Bearer "):])
            found.add(r["query"].get("ticket", ""))
            try:
                body = json.loads(r["body"]) if r["body"] else {}
            except ValueError:
                body = {}
            if isinstance(body, dict):
                found.update(str(body.get(k, "")) for k in ("ticket", "refreshToken"))
        if record := self.record():
            found.add(record.get("refresh_token", ""))
        return {s.strip() for s in found if len(s.strip()) >= 16}

    def scan(self) -> None:
        # A secret of an earlier test must not turn up later either.
        SEEN.update(self.secrets())
        secrets = SEEN
        outputs = [p for p in self.tmp.iterdir() if p.suffix in (".stdout", ".stderr")]
        for path in outputs:
            text = path.read_text(errors="replace")
            leaked = [s[:6] + "…" for s in secrets if s in text]
            assert not leaked, f"{path.name} shows issued secrets {leaked}"


@pytest.fixture
def signin(platform, keyring, start_shell, tmp_path):
    keyring.clear(**VAULT)
    world = Signin(platform, keyring, start_shell, tmp_path)
    yield world
    try:
        world.scan()
    finally:
        keyring.clear(**VAULT)


def has_line(shell, line: str) -> bool:
    return line + "\n" in shell.stderr()


# -- two shells ---------------------------------------------------------------------------


def test_a_second_shell_starts_signed_in_and_follows_the_first_ones_sign_out(signin):
    # A sign-out before any shell starts: its stamp is one that both shells find at start-up.
    before = run([os.environ["VIREL_SHELL_BIN"], "--virel-signout"],
                 env=program_env(signin.tmp / "env", signin.env()))
    assert before.stdout == "shared sign-in: signed out (no record)\n"
    user, access = signin.user("ana")

    a, _ = signin.start("A")
    assert signin.invoke("A", "virel_signin_mint", {"access": access}) == {"ok": True}
    assert has_line(a, LOG + "mint: shared record written")
    assert signin.record()["user_id"] == user

    mark = signin.last_request()
    b, _ = signin.start("B")
    assert has_line(b, LOG + "start: shared session \u2192 ticket hand-off")
    assert signin.api_calls(mark)[:3] == ["/api/auth/refresh", "/api/sso/ticket",
                                          "/api/sso/session"]
    me = "return await (await fetch('/api/me', {credentials: 'include'})).json()"
    assert signin.platform.run_js(me, href_prefix=signin.address("B")) == {"user": {"id": user}}
    assert signin.invoke("B", "virel_signin_state") == {"ok": {"signed_in": True}}

    # B's own start-up stamp is no sign-out elsewhere, neither for the watcher nor on focus.
    signin.set_probe_cookie(signin.address("B"))
    b.main_window().activate()
    time.sleep(3.5)
    assert ELSEWHERE not in b.stderr()
    after, mark = signin.platform.last_agent_seq(), signin.last_request()

    assert signin.invoke("A", "virel_signin_forget") == {"ok": True}
    forgotten = time.monotonic()
    b.wait_output(re.escape(ELSEWHERE), timeout=4)
    assert time.monotonic() - forgotten < 2.5
    assert signin.record() is None
    logout = [r for r in signin.platform.requests() if r["path"] == "/api/auth/logout"]
    assert [json.loads(r["body"])["everywhere"] for r in logout] == [True]

    page = signin.platform.wait_agent(href_prefix=signin.address("B"), after=after, timeout=15)
    assert page["href"] == signin.address("B")
    # Back on the start address without its cookies: neither the platform's nor its own.
    assert signin.cookies_sent("/app/mapquill", mark, who="B") == ""
    # The forget leaves the stamp to A's own watcher, which resets A's page likewise.
    a.wait_output(re.escape(ELSEWHERE), timeout=4)
    assert b.stderr().count(ELSEWHERE) == 1


# -- the hand-off's status words -------------------------------------------------------------


def seeded(signin):
    return signin.seed()


def busy(signin):
    signin.hold_lock()
    return signin.seed()


def refresh_refused(signin):
    record = signin.seed()
    signin.api.set_fault("/api/auth/refresh", "401")
    return record


def ticket_refused(signin):
    record = signin.seed()
    signin.api.set_fault("/api/sso/ticket", "403")
    return record


def ticket_late(signin):
    record = signin.seed()
    signin.api.set_fault("/api/sso/ticket", "slow", delay_s=10)
    return record


def no_store(signin):
    return None


@pytest.mark.parametrize("prepare, env, word, record_after, api_after", [
    (no_store, {}, "no-record", "none", []),
    (busy, {}, "busy", "kept", []),
    (refresh_refused, {}, "refused", "none", ["/api/auth/refresh"]),
    (ticket_refused, {}, "refused", "none", ["/api/auth/refresh", "/api/sso/ticket"]),
    (ticket_late, {}, "offline", "rotated", ["/api/auth/refresh", "/api/sso/ticket"]),
    (seeded, {"DBUS_SESSION_BUS_ADDRESS": NO_BUS}, "no-vault", "kept", []),
], ids=["no-record", "busy", "refresh-401", "ticket-403", "ticket-time-out", "no-vault"])
def test_hand_off_words_and_what_they_leave(signin, prepare, env, word, record_after, api_after):
    seeded_record = prepare(signin)
    mark = signin.last_request()
    shell, _ = signin.start("A", **env)
    assert has_line(shell, f"{LOG}start: own sign-in ({word})")
    assert [line for line in shell.stderr().splitlines() if "start:" in line] == [
        f"{LOG}start: own sign-in ({word})"]
    assert signin.api_calls(mark) == api_after
    record = signin.record()
    if record_after == "none":
        assert record is None
    elif record_after == "kept":
        assert record == seeded_record
    else:
        # Rotated before the ticket was asked for: the stored token is the new one.
        assert record["user_id"] == seeded_record["user_id"]
        assert record["refresh_token"] != seeded_record["refresh_token"]
        assert call("POST", "/api/auth/refresh",
                    {"refreshToken": seeded_record["refresh_token"]})[0] == 401
    if word != "busy":
        assert not (signin.dir / "device.lock").exists()
    if word == "no-vault":
        # The page's state read fails the same way and says signed out.
        assert signin.invoke("A", "virel_signin_state") == {"ok": {"signed_in": False}}


def test_the_hand_off_keeps_the_lock_it_holds_fresh(signin):
    # The lock counts as abandoned once its file is 20 s old; slow exchanges can outlast that,
    # so the holder renews it for as long as it holds it and other shells keep waiting.
    signin.seed()
    for path in ("/api/auth/refresh", "/api/sso/ticket"):
        signin.api.set_fault(path, "slow", delay_s=2.5)
    shell = signin.launch("A")
    lock, seen = signin.dir / "device.lock", set()
    deadline = time.monotonic() + 30
    while "start: " not in shell.stderr() and time.monotonic() < deadline:
        try:
            seen.add(lock.stat().st_mtime_ns)
        except FileNotFoundError:
            pass
        time.sleep(0.02)
    assert has_line(shell, LOG + "start: shared session \u2192 ticket hand-off")
    assert seen and max(seen) - min(seen) >= 2.3e9


# -- page commands ----------------------------------------------------------------------------


@pytest.mark.parametrize("gate", ["1", "0"])
def test_untrusted_pages_get_no_and_forget_still_acts(signin, gate):
    signin.seed()
    shell, _ = signin.start("A", VIREL_SHARED_SIGNIN=gate)
    other = signin.platform.add_page("/e2e/signin/other", "<p>other</p>", host=PLATFORM_HOST2)
    signin.platform.navigate(other, href_prefix=signin.address("A"))
    for command, args in [("virel_signin_state", {}), ("virel_signin_mint", {"access": "x"}),
                          ("virel_signin_share", {"ticket": "x"}),
                          ("virel_signin_forget_here", {})]:
        assert signin.invoke("A", command, args, href=other) == {"error": "no"}, command
    # The argument is read before the page is tested.
    assert signin.invoke("A", "virel_signin_mint", {}, href=other) == {
        "error": "invalid args `access` for command `virel_signin_mint`: "
                 "command virel_signin_mint missing required key access"}
    assert signin.invoke("A", "virel_signin_forget", href=other) == {"ok": gate == "1"}
    assert (signin.record() is None) == (gate == "1")


def test_a_frame_of_another_platform_host_inside_the_panel_is_not_the_panel(signin):
    """The capability admits other platform hosts for these commands; only the panel's own
    frames may act as the panel."""
    _, access = signin.user("fay")
    signin.start("A")
    platform = signin.platform
    foreign = platform.add_page("/e2e/signin/framed", "<p>framed</p>", host="other.virel.test",
                                label="framed")
    outer = platform.add_page(
        "/e2e/signin/with-frames",
        f"<iframe src='{foreign}'></iframe><iframe id='same' srcdoc='<p>same</p>'></iframe>")
    platform.navigate(outer, href_prefix=signin.address("A"))
    platform.wait_agent(href_prefix=foreign, top=False, timeout=15)
    ticket = ticket_for(access)
    signin.issued.add(ticket)
    update_folder = signin.tmp / "env" / "tmp" / "virel-update"
    mark = signin.last_request()

    not_own = "update: not the application's own page"
    for command, args, want in [
        ("virel_update_begin", {"filename": "../../x.AppImage", "total": 3}, not_own),
        ("virel_update_chunk", {"data": "YWJj"}, not_own),
        ("virel_update_install", {}, not_own),
        ("virel_signin_state", {}, "no"),
        ("virel_signin_share", {"ticket": ticket}, "no"),
        ("virel_signin_mint", {"access": access}, "no"),
        ("virel_signin_forget_here", {}, "no"),
        ("virel_app_ready", {}, "ready: not the application's own page"),
        ("virel_gate_show", {}, "gate: not the application's own page"),
    ]:
        assert platform.invoke(command, args, href_prefix=foreign, top=False) == {
            "error": want}, command
    assert signin.api_calls(since=mark) == []
    assert not update_folder.exists()
    assert signin.record() is None

    # The panel's same-origin child, then the panel itself, still act as the panel.
    def from_child(command, args=None):
        script = invoke_js(command, args, frame="document.getElementById('same').contentWindow")
        return platform.run_js(script, href_prefix=outer, top=True)

    assert from_child("virel_signin_state") == {"ok": {"signed_in": False}}
    assert from_child("virel_signin_share", {"ticket": ticket}) == {"ok": True}
    assert from_child("virel_app_ready") == {"ok": None}
    begun = from_child("virel_update_begin", {"filename": "x.AppImage", "total": 3})
    assert begun == {"ok": str(update_folder / "x.AppImage")}
    assert signin.record()["user_id"] == "fay"
    panel = platform.invoke("virel_signin_state", href_prefix=outer, top=True)
    assert panel == {"ok": {"signed_in": True}}
    assert platform.invoke("virel_app_ready", href_prefix=outer, top=True) == {"ok": None}


def test_mint_and_share_answer_true_or_a_word(signin):
    _, access = signin.user("cy")
    shell, _ = signin.start("A")

    def fresh_ticket():
        ticket = ticket_for(access)
        signin.issued.add(ticket)
        return ticket

    spent = fresh_ticket()
    assert call("POST", "/api/sso/client-session", {"ticket": spent})[0] == 200
    cases = [
        (None, "virel_signin_mint", {"access": access}, {"ok": True}),
        (None, "virel_signin_mint", {"access": "not-a-token-of-anyone"}, {"error": "refused"}),
        (("/api/sso/ticket", "500"), "virel_signin_mint", {"access": access},
         {"error": "unavailable"}),
        (("/api/sso/ticket", "empty-array"), "virel_signin_mint", {"access": access},
         {"error": "bad-reply"}),
        (("/api/sso/client-session", "numeric-user-id"), "virel_signin_mint",
         {"access": access}, {"error": "bad-reply"}),
        (None, "virel_signin_share", {"ticket": fresh_ticket()}, {"ok": True}),
        (None, "virel_signin_share", {"ticket": spent}, {"error": "refused"}),
        (None, "virel_signin_share", {"ticket": 7}, "invalid args `ticket`"),
    ]
    for fault, command, args, want in cases:
        if fault:
            signin.api.set_fault(*fault)
        got = signin.invoke("A", command, args)
        if isinstance(want, str):
            assert got.get("error", "").startswith(want), (command, args, got)
        else:
            assert got == want, (command, args)
    assert signin.record()["user_id"] == "cy"
    assert has_line(shell, LOG + "mint: refused")
    assert has_line(shell, LOG + "adopt: shared record written")


def test_empty_texts_take_no_lock_and_send_nothing(signin):
    _, access = signin.user("dee")
    signin.start("A")
    signin.hold_lock()
    mark = signin.last_request()
    started = time.monotonic()
    assert signin.invoke("A", "virel_signin_mint", {"access": " \t\u3000"}) == {"error": "bad-token"}
    assert signin.invoke("A", "virel_signin_share", {"ticket": ""}) == {"error": "bad-ticket"}
    # A lock attempt would have waited 3 s for the holder and answered busy.
    assert time.monotonic() - started < 3
    assert signin.invoke("A", "virel_signin_mint", {"access": access}) == {"error": "busy"}
    assert signin.api_calls(mark) == []


def test_forget_from_a_further_window_signs_out_everywhere(signin):
    signin.seed()
    signin.start("A")
    further = signin.platform.add_page("/e2e/signin/further", "<p>further</p>")
    assert signin.invoke("A", "virel_open_window",
                         {"url": further, "label": "virel-battle-s"}) == {"ok": None}
    signin.platform.wait_agent(href_prefix=further, top=True, timeout=30)
    before = time.time() * 1000
    assert signin.invoke("A", "virel_signin_state", href=further) == {"error": "no"}
    assert signin.invoke("A", "virel_signin_forget", href=further) == {"ok": True}
    assert signin.record() is None
    assert signin.stamp() >= before - 1000
    assert signin.invoke("A", "virel_signin_forget", href=further) == {"ok": False}


@pytest.mark.parametrize("gate", ["1", "0"])
def test_forget_here_resets_the_page_also_without_a_record(signin, gate):
    shell, _ = signin.start("A", VIREL_SHARED_SIGNIN=gate)
    signin.set_probe_cookie(signin.address("A"))
    after, mark = signin.platform.last_agent_seq(), signin.last_request()
    stamp_before = signin.stamp()
    # The reply comes after the navigation has begun, which may already have cancelled the
    # page's call; clearing the data also ends the test agent's connection, so the page posts
    # whatever it got itself.
    signin.platform.run_js(
        "window.__VIREL_SHELL__.core.invoke('virel_signin_forget_here', {})"
        ".then(v => ({ok: v}), e => ({error: String(e)}))"
        ".then(r => navigator.sendBeacon('/e2e/signin/reply', JSON.stringify(r))); return null",
        href_prefix=signin.address("A"))
    reply = wait_until(lambda: signin.platform.requests(path="/e2e/signin/reply"), 10,
                       "the page's reply")
    got = json.loads(reply[0]["body"])
    assert got == {"ok": False} or "Load failed" in got.get("error", ""), got
    page = signin.platform.wait_agent(href_prefix=BUILT_IN_START, after=after, timeout=15)
    # Always the built-in address, not the one this shell was started on.
    assert page["href"] == BUILT_IN_START
    assert has_line(shell, LOG + "forget: this app clears its cookies now")
    assert signin.cookies_sent("/app/mapquill", mark) == ""
    if gate == "1":
        assert has_line(shell, LOG + "forget: no record")
        assert signin.stamp() > (stamp_before or 0)
    else:
        assert signin.stamp() == stamp_before
    # This shell's own sign-out is never taken for one made elsewhere.
    time.sleep(2)
    assert ELSEWHERE not in shell.stderr()


def test_forget_here_while_the_store_is_busy_leaves_the_page_alone(signin):
    signin.seed()
    signin.start("A")
    signin.platform.run_js("localStorage.setItem('probe', 'a'); return null",
                           href_prefix=signin.address("A"))
    record = signin.record()  # as the hand-off rotated it
    signin.hold_lock()
    assert signin.invoke("A", "virel_signin_forget_here") == {"error": "busy"}
    assert signin.platform.run_js("return [location.href, localStorage.getItem('probe')]",
                                  href_prefix=signin.address("A")) == [signin.address("A"), "a"]
    assert signin.record() == record


def test_with_shared_sign_in_off_the_store_is_untouched(signin):
    record = signin.seed()
    _, access = signin.user("eve")
    shell, _ = signin.start("A", VIREL_SHARED_SIGNIN="0")
    assert has_line(shell, LOG + "start: off")
    mark = signin.last_request()
    for command, args in [("virel_signin_mint", {"access": access}),
                          ("virel_signin_share", {"ticket": "t" * 20}),
                          ("virel_signin_forget", {})]:
        assert signin.invoke("A", command, args) == {"ok": False}, command
    assert signin.invoke("A", "virel_signin_state") == {"ok": {"signed_in": False}}
    assert signin.api_calls(mark) == []
    assert signin.record() == record
    assert not signin.dir.exists()
