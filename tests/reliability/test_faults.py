"""Faults of the platform and of the secret store. Each gives its defined word within its
bound, leaves the store consistent (no lock file left, the record kept, rotated or removed as
the fault demands), and the window keeps answering while a page's sign-in waits."""

from __future__ import annotations

import json
import time

import pytest

import faults
import harness
import records
from harness import BUILT_IN_START

LOG = "[virel-signin] "
STALE_S = 20.0
LOCK_WAIT_S = 3.0
HANDOFF_BOUND_S = 3 + 8 + 8 + 5  # lock wait, two exchanges, and a start-up's slack
MINT_BOUND_S = 3 + 8 + 8 + 5


def log_word(shell: harness.Program, timeout: float) -> str:
    m = shell.wait_output(r"^\[virel-signin\] start: (.*)$", timeout=timeout)
    line = m.group(1)
    return "handed-off" if "ticket hand-off" in line else line.removeprefix(
        "own sign-in (").removesuffix(")")


# (case, fault endpoint and kind or an environment fault, word, what happens to the record)
HANDOFF_CASES = [
    ("refresh-401", ("/api/auth/refresh", "401"), "refused", "removed"),
    ("refresh-403", ("/api/auth/refresh", "403"), "refused", "removed"),
    ("refresh-500", ("/api/auth/refresh", "500"), "offline", "kept"),
    ("refresh-slow", ("/api/auth/refresh", "slow"), "offline", "kept"),
    ("refresh-not-json", ("/api/auth/refresh", "not-json"), "offline", "kept"),
    ("refresh-truncated", ("/api/auth/refresh", "truncated"), "offline", "kept"),
    ("refresh-empty-array", ("/api/auth/refresh", "empty-array"), "offline", "kept"),
    ("refresh-dropped", ("/api/auth/refresh", "drop"), "offline", "kept"),
    ("ticket-403", ("/api/sso/ticket", "403"), "refused", "removed"),
    ("ticket-slow", ("/api/sso/ticket", "slow"), "offline", "rotated"),
    ("ticket-empty-array", ("/api/sso/ticket", "empty-array"), "offline", "rotated"),
    # The ticket request goes out on the connection that the refresh used before it.
    ("ticket-reply-lost", ("/api/sso/ticket", "lost-reply"), "offline", "rotated"),
    ("ticket-bom", ("/api/sso/ticket", "bom"), "offline", "rotated"),
    ("ticket-oversized", ("/api/sso/ticket", "oversized"), "offline", "rotated"),
    ("record-bom", "bom-record", "no-record", "kept"),
    ("platform-down", "down", "offline", "kept"),
    ("untrusted-certificate", "untrusted", "offline", "kept"),
    ("no-secret-store", "no-vault", "no-vault", "kept"),
]


@pytest.mark.parametrize("case, fault, word, record", HANDOFF_CASES,
                         ids=[c[0] for c in HANDOFF_CASES])
def test_start_up_hand_off_under_faults(case, fault, word, record, tmp_path, api, keyring,
                                        start_program, shell_bin, figures):
    store = tmp_path / "store"
    keyring.clear(**records.VAULT)
    stored = records.store_record(keyring, api, f"handoff-{case}")
    env = {"VIREL_SIGNIN_DIR": str(store)}
    wrap: tuple[str, ...] = ()
    if isinstance(fault, tuple):
        api.set_fault(*fault)
    elif fault == "bom-record":
        # Valid JSON after the mark, and still no record: the text is one JSON value only.
        stored = "\ufeff" + stored
        keyring.store(stored, label="virel shared sign-in", **records.VAULT)
    else:
        more, wrap = faults.environment_fault(fault, tmp_path)
        env |= more
    mark = max((r["seq"] for r in api.requests()), default=0)
    shell = start_program([*wrap, shell_bin], env, name="shell")
    assert log_word(shell, HANDOFF_BOUND_S) == word
    took = time.monotonic() - shell.started
    assert took < HANDOFF_BOUND_S
    if isinstance(fault, tuple):
        # Sent once, whatever became of the reply: a ticket or token is spent by its first use.
        assert len(api.platform.requests(path=fault[0], since=mark)) == 1
    assert not (store / "device.lock").exists()
    now = keyring.lookup(**records.VAULT)
    if record == "removed":
        assert now is None
    elif record == "kept":
        assert now == stored
    else:
        assert now != stored and records.parse(now)["user_id"] == records.parse(stored)["user_id"]
    figures["faults injected"] += 1
    keyring.clear(**records.VAULT)


# Headers or a body that come after the 8 s deadline: the mint ends when it passes, not later.
LATE = (8.0, 8.5)

# The page's mint while an exchange fails: (endpoint, kind, word, the seconds the mint takes
# when the fault decides them).
MINT_CASES = [
    ("/api/sso/ticket", "401", "refused", None),
    ("/api/sso/ticket", "403", "refused", None),
    ("/api/sso/ticket", "500", "unavailable", None),
    ("/api/sso/ticket", "slow", "unavailable", LATE),
    ("/api/sso/ticket", "slow-body", "bad-reply", LATE),
    ("/api/sso/ticket", "not-json", "bad-reply", None),
    ("/api/sso/ticket", "truncated", "bad-reply", None),
    ("/api/sso/ticket", "empty-array", "bad-reply", None),
    ("/api/sso/ticket", "drop", "unavailable", None),
    ("/api/sso/ticket", "short-ticket", "bad-reply", None),
    ("/api/sso/ticket", "bom", "bad-reply", None),
    ("/api/sso/ticket", "oversized", "bad-reply", None),
    ("/api/sso/client-session", "401", "refused", None),
    ("/api/sso/client-session", "500", "unavailable", None),
    ("/api/sso/client-session", "slow-body", "bad-reply", LATE),
    ("/api/sso/client-session", "empty-array", "bad-reply", None),
    ("/api/sso/client-session", "numeric-user-id", "bad-reply", None),
    # The ticket is spent, its answer lost; on the connection that the ticket request used.
    ("/api/sso/client-session", "lost-reply", "unavailable", None),
]

# The mint, with a second loop timing a quick command that only the main loop answers.
MINT_WITH_PROBE = """
  const shell = window.__VIREL_SHELL__;
  let waiting = true, probes = 0, slowest = 0;
  const probe = (async () => {
    while (waiting) {
      const t = performance.now();
      await shell.core.invoke("virel_app_ready", {});
      slowest = Math.max(slowest, performance.now() - t);
      probes++;
      await new Promise((r) => setTimeout(r, 5));
    }
  })();
  const t = performance.now();
  let reply;
  try { reply = {ok: await shell.core.invoke("virel_signin_mint", {access: %s})}; }
  catch (e) { reply = {error: String(e)}; }
  const ms = performance.now() - t;
  waiting = false;
  await probe;
  return {reply, ms, probes, slowest};
"""


def test_page_mint_under_faults(tmp_path, api, keyring, start_shell, platform, figures, stalls,
                                error_texts):
    store = tmp_path / "store"
    keyring.clear(**records.VAULT)
    shell = start_shell(env={"VIREL_SIGNIN_DIR": str(store)})
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)

    def mint(access: str) -> dict:
        return platform.run_js(MINT_WITH_PROBE % json.dumps(access), href_prefix=BUILT_IN_START,
                               top=True, timeout=MINT_BOUND_S + 10)

    _, access = api.create_user("minter")
    first = mint(access)
    assert first["reply"] == {"ok": True}
    stored = keyring.lookup(**records.VAULT)
    assert records.parse(stored)

    slowest = 0.0
    failed = []
    for endpoint, kind, word, took in MINT_CASES:
        api.set_fault(endpoint, kind)
        mark = max((r["seq"] for r in platform.requests()), default=0)
        got = mint(access)
        error_texts.append(got["reply"].get("error", ""))
        if got["reply"] != {"error": word} or got["ms"] > MINT_BOUND_S * 1000:
            failed.append((endpoint, kind, word, got))
        if took and not took[0] * 1000 <= got["ms"] <= took[1] * 1000:
            failed.append((endpoint, kind, f"took {got['ms']:.0f} ms"))
        # Sent once, whatever became of the reply: a ticket is spent by its first use.
        sent = len(platform.requests(path=endpoint, since=mark))
        if sent != 1:
            failed.append((endpoint, kind, f"sent {sent} times"))
        # A failed mint leaves the record that was there, and no lock.
        if keyring.lookup(**records.VAULT) != stored or (store / "device.lock").exists():
            failed.append((endpoint, kind, "store changed"))
        slowest = max(slowest, got["slowest"])
        figures["faults injected"] += 1
    api.clear_faults()
    assert not failed, failed
    assert shell.alive
    stalls["page sign-in under faults"] = slowest
    # Generous: a stall is a fault only when it approaches an exchange's own time-out.
    assert slowest < 2000
    keyring.clear(**records.VAULT)


# The command-line actions without their services: (args, env fault, exit status, output).
COMMAND_LINE_CASES = [
    ("state-no-store", ["--virel-signin-state"], "no-vault", 0, "shared sign-in: signed out"),
    ("signout-no-store", ["--virel-signout"], "no-vault", 2,
     "shared sign-in: sign-out failed (no-vault)"),
    ("signout-platform-down", ["--virel-signout"], "down", 0,
     "shared sign-in: signed out (record removed)"),
    ("signout-untrusted", ["--virel-signout"], "untrusted", 0,
     "shared sign-in: signed out (record removed)"),
]


@pytest.mark.parametrize("case, args, fault, status, line", COMMAND_LINE_CASES,
                         ids=[c[0] for c in COMMAND_LINE_CASES])
def test_command_line_under_faults(case, args, fault, status, line, tmp_path, api, keyring,
                                   start_program, shell_bin, figures):
    store = tmp_path / "store"
    keyring.clear(**records.VAULT)
    stored = records.store_record(keyring, api, f"cli-{case}")
    more, wrap = faults.environment_fault(fault, tmp_path)
    env = {"VIREL_SIGNIN_DIR": str(store), **more}
    prog = start_program([*wrap, shell_bin, *args], env, name="cli")
    assert prog.wait_exit(timeout=3 + 8 + 5) == status
    out = prog.stdout() + prog.stderr()
    assert out.strip().splitlines()[-1] == line
    assert not (store / "device.lock").exists()
    if fault == "no-vault":
        assert keyring.lookup(**records.VAULT) == stored
    else:
        assert keyring.lookup(**records.VAULT) is None
        assert int((store / "signed-out-at").read_text()) > 0
    figures["faults injected"] += 1


SIGNOUT_LINES = {
    0: ("shared sign-in: signed out (record removed)", "shared sign-in: signed out (no record)"),
    2: ("shared sign-in: sign-out failed (no-vault)",),
}


def test_a_holder_stalled_in_the_secret_store_keeps_the_lock(tmp_path, start_program,
                                                             shell_bin, figures):
    """A sign-out that takes the lock and then waits on a frozen secret store holds the lock
    for as long as it waits, far past the age at which a lock counts as abandoned: a second
    sign-out meanwhile is busy instead of taking the lock over, and each prints one line."""
    private = faults.PrivateKeyring(tmp_path)
    store = tmp_path / "store"
    lock = store / "device.lock"
    env = {"VIREL_SIGNIN_DIR": str(store), **private.env}
    try:
        private.stop_keyring()
        first = start_program([shell_bin, "--virel-signout"], env, name="first")
        harness.wait_until(lock.exists, 10, "the first sign-out's lock")
        time.sleep(STALE_S + 1.5)
        assert first.alive, first.stderr()
        second = start_program([shell_bin, "--virel-signout"], env, name="second")
        assert second.wait_exit(timeout=LOCK_WAIT_S + 10) == 2
        assert lock.read_text() == f"{first.pid}\n"
        private.resume_keyring()
        status = first.wait_exit(timeout=120)
    finally:
        private.close()
    assert (second.stdout(), second.stderr()) == ("", "shared sign-in: sign-out failed (busy)\n")
    lines = (first.stdout() + first.stderr()).splitlines()
    assert len(lines) == 1 and lines[0] in SIGNOUT_LINES[status], (status, lines)
    assert not lock.exists()
    figures["faults injected"] += 1


def test_secret_store_killed_mid_run(tmp_path, driver, figures):
    """Two processes keep signing in and out while their keyring dies under them: they end
    in time, every operation with its word, and what came after the kill could not reach the
    store; no lock is left behind."""
    private = faults.PrivateKeyring(tmp_path)
    store = tmp_path / "store"
    ops = 60
    try:
        procs = [driver(store, ops, seed, f"killed-{seed}", env=private.env) for seed in (1, 2)]
        harness.wait_until(lambda: all(len(p.stdout().splitlines()) >= 5 for p in procs), 60,
                           "some operations before the kill")
        killed_ms = time.monotonic() * 1000
        private.kill_keyring()
        for p in procs:
            assert p.wait_exit(timeout=120) == 0, p.stderr()
    finally:
        private.close()
    lines = [json.loads(line) for p in procs for line in p.stdout().splitlines()]
    assert len(lines) == 2 * ops
    words = {d["outcome"] for d in lines}
    assert words <= {"true", "removed", "no-record", "busy", "no-vault", "refused",
                     "unavailable", "bad-reply"}, words
    # The driver's clock is the same monotonic clock as ours.
    after = [d for d in lines if d["end_ms"] - d["ms"] > killed_ms + 100]
    assert after, "every operation ended before the keyring was killed"
    reached = [d for d in after if d["stored"] != "error" or d["outcome"] in ("true", "removed")]
    assert not reached, reached[:5]
    assert not (store / "device.lock").exists()
    figures["faults injected"] += 1
    figures["operations run"] += len(lines)
