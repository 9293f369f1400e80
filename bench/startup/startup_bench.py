"""Start-up of the shell beside the engine's bare browser (MiniBrowser) and Debian's chromium in
app mode, on the stand-in platform's panel page: process start to the page's load event, and
the whole process tree's RSS and PSS (from /proc/PID/smaps_rollup) once the panel has loaded.
Also the shared sign-in hand-off: shell start to the signed-in panel's load event, beside the
bare browser opening the session address with a ticket it was given, and the platform's own
reply times. Runs inside the end-to-end sandbox; imported by bench/run.py."""

from __future__ import annotations

import http.client
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import time
from pathlib import Path
from urllib.parse import quote

E2E = Path(__file__).resolve().parents[2] / "tests" / "e2e"
sys.path.insert(0, str(E2E))
sys.path.insert(0, str(E2E / "platform"))
import harness  # noqa: E402
from api_client import PlatformApi  # noqa: E402

CHROMIUM = "/usr/bin/chromium"
SETTLE_S = 2.0  # the same for every browser: let the engine's processes finish starting
VAULT = {"service": "virel.desktop.signin", "username": "shared"}
# What the shell sets for its engine when unset; the bare browser runs once without, once with.
SHELL_SWITCHES = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}

# The navigation's load end on the page's own clock, as milliseconds since the epoch.
LOAD_END = """
  for (;;) {
    const nav = performance.getEntriesByType("navigation")[0];
    if (nav && nav.loadEventEnd > 0) return performance.timeOrigin + nav.loadEventEnd;
    await new Promise((r) => setTimeout(r, 10));
  }
"""


def tree_memory(pid: int) -> tuple[int, int]:
    """RSS and PSS in KiB, summed over the process and all its descendants."""
    rss = pss = 0
    for p in [pid, *harness.descendants(pid)]:
        try:
            text = Path(f"/proc/{p}/smaps_rollup").read_text()
        except OSError:
            continue
        for line in text.splitlines():
            name, _, rest = line.partition(":")
            if name == "Rss":
                rss += int(rest.split()[0])
            elif name == "Pss":
                pss += int(rest.split()[0])
    return rss, pss


class Browsers:
    """Starts each contender on an address with a fresh home of its own."""

    def __init__(self, shell_bin: str, work: Path):
        self.shell_bin, self.work = shell_bin, work
        self.runs = 0

    def fresh(self) -> tuple[Path, dict[str, str | None]]:
        self.runs += 1
        d = self.work / f"run-{self.runs}"
        d.mkdir(parents=True)
        return d, {}

    def shell(self, url: str | None, signin_dir: Path | None = None) -> harness.Program:
        d, env = self.fresh()
        env["VIREL_SIGNIN_DIR"] = str(signin_dir or d / "store")
        return harness.Program([self.shell_bin, *([url] if url else [])],
                               harness.program_env(d / "env", env), d, "shell")

    def minibrowser(self, url: str, switches: bool = False) -> harness.Program:
        d, env = self.fresh()
        if switches:
            env |= SHELL_SWITCHES
        return harness.Program([harness.MINIBROWSER, url], harness.program_env(d / "env", env),
                               d, "minibrowser")

    def chromium(self, url: str) -> harness.Program:
        d, env = self.fresh()
        home = d / "env" / "home"
        home.mkdir(parents=True)
        # Chromium trusts what the NSS database in its home holds, not the system bundle.
        nssdb = home / ".pki" / "nssdb"
        nssdb.mkdir(parents=True)
        harness.run(["certutil", "-N", "-d", f"sql:{nssdb}", "--empty-password"])
        harness.run(["certutil", "-A", "-d", f"sql:{nssdb}", "-n", "virel-sandbox", "-t", "C,,",
                     "-i", os.environ["VIREL_SANDBOX_CA"]])
        argv = [CHROMIUM, f"--app={url}", f"--user-data-dir={d / 'profile'}", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--password-store=basic"]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")
        return harness.Program(argv, harness.program_env(d / "env", env), d, "chromium")


def measure(platform: harness.Platform, start, href_prefix: str) -> dict:
    """Starts one browser; gives its time to the load event and its tree's memory."""
    after = platform.last_agent_seq()
    prog = start()
    try:
        platform.wait_agent(href_prefix=href_prefix, top=True, after=after, timeout=60)
        load_epoch_ms = platform.run_js(LOAD_END, href_prefix=href_prefix, top=True, timeout=30)
        time.sleep(SETTLE_S)
        rss, pss = tree_memory(prog.pid)
        return {"load_ms": load_epoch_ms - prog.started_wall * 1000,
                "started_wall": prog.started_wall, "rss_kib": rss,
                "pss_kib": pss, "stderr": prog.stderr()}
    finally:
        prog.kill()


def api_call(path: str, body: dict, bearer: str | None = None) -> tuple[float, dict]:
    """One platform exchange over a fresh TLS connection, as the shell's client makes it;
    gives its time in ms and the reply."""
    started = time.monotonic()
    conn = http.client.HTTPSConnection(harness.PLATFORM_HOST, 443,
                                       context=ssl.create_default_context(), timeout=15)
    try:
        headers = {"Content-Type": "application/json"}
        if bearer:
            headers["Authorization"] = f"Bearer {bearer}"
        conn.request("POST", path, json.dumps(body), headers)
        reply = json.loads(conn.getresponse().read())
    finally:
        conn.close()
    return (time.monotonic() - started) * 1000, reply


def store_record(api: PlatformApi, user: str) -> str:
    """A signed-in user's shared record in the keyring; gives the user's access token."""
    _, access = api.create_user(user)
    _, ticket = api_call("/api/sso/ticket", {"panel": "kova-desktop"}, access)
    _, session = api_call("/api/sso/client-session", {"ticket": ticket["ticket"]})
    record = json.dumps({"v": 1, "user_id": session["user"]["id"],
                         "refresh_token": session["refreshToken"], "updated_at": 1},
                        separators=(",", ":"))
    harness.Keyring().store(record, label="bench shared sign-in", **VAULT)
    return access


def platform_reply_ms(api: PlatformApi, user: str) -> tuple[float, float]:
    """What the platform takes for the hand-off's two exchanges, refresh then ticket, made by
    curl (the shell's own HTTP library) over one connection as the shell's client makes them;
    gives the two reply times in ms."""
    _, access = api.create_user(user)
    _, ticket = api_call("/api/sso/ticket", {"panel": "kova-desktop"}, access)
    _, session = api_call("/api/sso/client-session", {"ticket": ticket["ticket"]})
    common = ["-s", "-o", "/dev/null", "-w", "%{time_pretransfer} %{time_total}\\n", "-H",
              "Content-Type: application/json"]
    origin = harness.PLATFORM_ORIGIN
    out = harness.run(["curl", *common, "-d", json.dumps({"refreshToken": session["refreshToken"]}),
                       f"{origin}/api/auth/refresh", "--next", *common, "-H",
                       f"Authorization: Bearer {access}", "-d", '{"panel":"kova-desktop"}',
                       f"{origin}/api/sso/ticket"]).stdout.split()
    # From the request's sending to its reply's end, the connection's set-up left out as the
    # span it is compared with leaves it out.
    refresh_s, ticket_s = float(out[1]) - float(out[0]), float(out[3]) - float(out[2])
    return refresh_s * 1000, ticket_s * 1000


def session_address(access: str) -> str:
    _, ticket = api_call("/api/sso/ticket", {"panel": "kova-desktop"}, access)
    next_path = "/app/mapquill?standalone=1&sv=1.0.0.14"
    return (f"{harness.PLATFORM_ORIGIN}/api/sso/session?ticket={quote(ticket['ticket'], safe='')}"
            f"&next={quote(next_path, safe='')}")


def run(shell_bin: str, rounds: int) -> dict[str, list[float]]:
    """Medians come later; this gives every run's figures by name."""
    work = Path(os.environ.get("TMPDIR", "/tmp")) / "startup-bench"
    shutil.rmtree(work, ignore_errors=True)
    platform = harness.Platform()
    platform.reset()
    api = PlatformApi(platform)
    browsers = Browsers(shell_bin, work)
    keyring = harness.Keyring()
    url = harness.BUILT_IN_START
    out: dict[str, list[float]] = {}

    def add(name: str, value: float) -> None:
        out.setdefault(name, []).append(value)

    have_chromium = os.access(CHROMIUM, os.X_OK)
    # A first run of each warms the file cache, so that no contender pays for the disk.
    contenders = [("shell", lambda: browsers.shell(url)),
                  ("minibrowser", lambda: browsers.minibrowser(url)),
                  ("minibrowser-switches", lambda: browsers.minibrowser(url, switches=True))]
    if have_chromium:
        contenders.append(("chromium", lambda: browsers.chromium(url)))
    for _, start in contenders:
        measure(platform, start, url)
    for _ in range(rounds):
        keyring.clear(**VAULT)
        for name, start in contenders:
            m = measure(platform, start, url)
            add(f"{name} load ms", m["load_ms"])
            add(f"{name} rss KiB", m["rss_kib"])
            add(f"{name} pss KiB", m["pss_kib"])

    for i in range(rounds):
        access = store_record(api, f"bench-{i}")
        platform.reset_requests()
        m = measure(platform, lambda: browsers.shell(None), url)
        if "ticket hand-off" not in m["stderr"]:
            raise RuntimeError(f"the shell did not hand off: {m['stderr'][-500:]}")
        add("handoff shell ms", m["load_ms"])
        # The hand-off on the platform's clock: from the refresh's arrival to the end of the
        # ticket's reply, beside what the platform takes for those two replies alone.
        arrivals = {r["path"]: r["time"] for r in reversed(platform.requests())}
        refresh_ms, ticket_ms = platform_reply_ms(api, f"bench-reply-{i}")
        span_ms = (arrivals["/api/sso/ticket"] - arrivals["/api/auth/refresh"]) * 1000 + ticket_ms
        add("handoff span ms", span_ms)
        add("handoff before refresh ms", (arrivals["/api/auth/refresh"] - m["started_wall"]) * 1000)
        add("handoff platform ms", refresh_ms + ticket_ms)
        m = measure(platform, lambda: browsers.minibrowser(session_address(access), switches=True),
                    url)
        add("handoff minibrowser ms", m["load_ms"])
        keyring.clear(**VAULT)
    shutil.rmtree(work, ignore_errors=True)
    return out


if __name__ == "__main__":
    figures = run(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 5)
    print(json.dumps({k: statistics.median(v) for k, v in figures.items()}, indent=1))
