"""The sandbox and the stand-in platform themselves: if these fail, no other end-to-end result
means anything."""

import http.client
import json
import os
import shutil
import socket
import ssl
import struct
import subprocess
import threading
import zlib
from http.server import BaseHTTPRequestHandler, HTTPServer
from pathlib import Path

import pytest

import harness
from harness import FAKES_DIR, PLATFORM_ORIGIN, PageError, run

TEST_HOSTS = ["app.virel.test", "www.virel.test", "virel.test", "deep.sub.virel.test",
              "other.virel.test", "evil.test"]
ENTRY = harness.E2E_DIR / "sandbox" / "run"


# -- network, certificates, keyring, display -------------------------------------------------


@pytest.mark.parametrize("host", TEST_HOSTS)
def test_test_hosts_resolve_to_loopback_also_with_addrconfig(host):
    # GLib's resolver asks with AI_ADDRCONFIG, which finds nothing on a loopback-only network
    # unless loopback carries a second address.
    infos = socket.getaddrinfo(host, 443, socket.AF_INET, socket.SOCK_STREAM, 0,
                               socket.AI_ADDRCONFIG)
    assert {i[4][0] for i in infos} == {"127.0.0.1"}


def test_nothing_outside_resolves():
    with pytest.raises(socket.gaierror):
        socket.getaddrinfo("example.com", 443, socket.AF_INET)


@pytest.mark.parametrize("url", [
    "https://app.virel.test/",
    "https://www.virel.test/home",
    "https://virel.test/index.html",
    "https://deep.sub.virel.test/app/mapquill",
    "https://other.virel.test:8443/",
    "https://evil.test/",
    "http://app.virel.test/",
])
def test_platform_answers_every_host_with_a_verified_certificate(url):
    # curl checks against the system bundle path, the same file WebKit's GnuTLS reads.
    r = run(["curl", "-sS", "--fail", "-o", "/dev/null", "-w", "%{http_code}", url])
    assert r.stdout == "200"


def test_a_certificate_from_another_authority_is_refused(tmp_path):
    key, crt = tmp_path / "k.pem", tmp_path / "c.pem"
    run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "1", "-subj", "/CN=app.virel.test", "-addext",
         "subjectAltName=DNS:app.virel.test", "-keyout", str(key), "-out", str(crt)])
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(crt, key)
    server = HTTPServer(("127.0.0.1", 0), BaseHTTPRequestHandler)
    server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.handle_request, daemon=True).start()
    try:
        r = run(["curl", "-sS", f"https://app.virel.test:{server.server_address[1]}/"],
                check=False)
    finally:
        server.server_close()
    assert r.returncode == 60, r.stderr  # peer certificate cannot be authenticated


def test_keyring_stores_finds_and_clears_a_secret(keyring):
    attrs = {"service": "virel.e2e.selftest", "username": "shared"}
    keyring.clear(**attrs)
    assert keyring.lookup(**attrs) is None
    keyring.store('{"v":1,"user_id":"u1"}', **attrs)
    assert keyring.lookup(**attrs) == '{"v":1,"user_id":"u1"}'
    keyring.clear(**attrs)
    assert keyring.lookup(**attrs) is None


def test_openbox_manages_a_full_hd_display():
    if os.environ.get("VIREL_SANDBOX_WM") != "openbox":
        pytest.skip("running on the caller's own display")
    assert harness.window_manager() == "Openbox"
    assert harness.screen_size() == (1920, 1080)


# -- recording stand-ins ------------------------------------------------------------------------


ARGVS = [
    ["-C"],
    ["-r", "-50", "-l", "fa", "--", "سلام  دنیا"],
    ["--", ""],
    ["https://app.virel.test/x?a=1&b=2", "two words", "back\\slash\"quote"],
]


@pytest.mark.parametrize("prog", ["spd-say", "xdg-open"])
@pytest.mark.parametrize("argv", ARGVS)
def test_stand_ins_record_their_exact_arguments(prog, argv, fake_log):
    assert shutil.which(prog) == str(FAKES_DIR / prog)
    assert subprocess.run([prog, *argv], stdin=subprocess.DEVNULL, timeout=5).returncode == 0
    assert fake_log.calls(prog) == [argv]


@pytest.mark.parametrize("exit_code", [0, 3])
def test_test_installer_records_its_arguments_with_any_environment(exit_code, fake_log, tmp_path):
    path = tmp_path / "virel-setup.sh"
    path.write_bytes(harness.make_installer(exit_code=exit_code))
    path.chmod(0o755)
    given = tmp_path / "input"
    given.write_text("")
    with open(given, "rb") as stdin:
        r = subprocess.run([str(path), "--quiet", "a b"], env={}, stdin=stdin, timeout=5)
    assert r.returncode == exit_code
    assert fake_log.records("installer") == [
        {"prog": "installer", "argv": ["--quiet", "a b"], "argv0": str(path),
         "stdin": str(given.resolve())}]


# -- the stand-in platform ----------------------------------------------------------------------


def fetch(url: str, method: str = "GET", body: bytes | None = None, headers=None):
    parts = url.split("/", 3)
    host, _, port = parts[2].partition(":")
    conn_type = http.client.HTTPSConnection if parts[0] == "https:" else http.client.HTTPConnection
    kw = {"context": ssl.create_default_context()} if parts[0] == "https:" else {}
    conn = conn_type(host, int(port) if port else None, timeout=10, **kw)
    try:
        conn.request(method, "/" + (parts[3] if len(parts) > 3 else ""), body, headers or {})
        resp = conn.getresponse()
        return resp.status, dict(resp.getheaders()), resp.read()
    finally:
        conn.close()


def test_request_log_records_what_arrived(platform):
    status, _, _ = fetch("https://www.virel.test:8443/api/selftest?x=1&y=", "POST",
                         b'{"refreshToken":"r"}', {"Content-Type": "application/json",
                                                   "X-Probe": "yes"})
    [rec] = platform.requests(path="/api/selftest")
    assert (rec["method"], rec["scheme"], rec["host"], rec["port"]) == \
        ("POST", "https", "www.virel.test", 8443)
    assert rec["query"] == {"x": "1", "y": ""}
    assert rec["headers"]["x-probe"] == "yes"
    assert rec["body"] == '{"refreshToken":"r"}'
    assert rec["status"] == status
    platform.reset_requests()
    assert platform.requests() == []


def test_registered_pages_are_served_per_host(platform):
    platform.add_page("/p", "<p>foreign", host="evil.test")
    platform.add_page("/p", "<p>everywhere", label="p-page")
    platform.add_page("/blob.bin", body=b"\x00\x01\xff", content_type="application/x-test",
                      status=201)
    assert b"<p>foreign" in fetch("https://evil.test/p?q=1")[2]
    status, _, doc = fetch("https://other.virel.test/p")
    assert status == 200 and b"<p>everywhere" in doc and b'"p-page"' in doc
    assert doc.index(b"__vlTestAgent") < doc.index(b"<p>everywhere")
    assert fetch("https://app.virel.test/blob.bin")[::2] == (201, b"\x00\x01\xff")
    platform.reset()
    assert fetch("https://evil.test/p")[0] == 404


@pytest.mark.parametrize("path,label", [
    ("/", "launcher"), ("/index.html", "launcher"), ("/home", "launcher"),
    ("/app/mapquill?standalone=1&sv=1.0.0.14", "panel:mapquill"),
    ("/app/mapquill/deeper", "panel:mapquill"), ("/app/other", "panel:other"),
])
def test_built_in_pages_carry_the_agent(path, label):
    status, headers, doc = fetch(f"https://app.virel.test{path}")
    assert status == 200 and headers["Content-Type"].startswith("text/html")
    assert json.dumps(label).encode() in doc


def test_control_answers_only_on_the_platform_host():
    assert fetch("https://app.virel.test/__control/health")[0] == 200
    assert fetch("https://evil.test/__control/health")[0] == 404


def test_run_js_without_a_page_times_out_with_a_clear_error(platform):
    with pytest.raises(AssertionError, match="no live agent"):
        platform.run_js("return 1", href_prefix="https://nowhere.virel.test/", timeout=0.5)


# -- the agent in a real engine page ------------------------------------------------------------


def test_agent_round_trip_in_a_real_engine_page(platform, start_browser):
    panel = f"{PLATFORM_ORIGIN}/app/mapquill?x=1"
    start_browser(panel)
    agent = platform.wait_agent(href_prefix=panel, timeout=30)
    assert (agent["label"], agent["top"], agent["early"]) == ("panel:mapquill", True, {})

    assert platform.run_js("return location.href", href_prefix=panel) == panel
    assert platform.run_js("return await new Promise(r => setTimeout(() => r([1, 'two']), 30))",
                           href_prefix=panel) == [1, "two"]
    assert platform.run_js("let x = 1", href_prefix=panel) is None
    # The agent adds one global and no shell-looking one.
    assert platform.run_js(
        "return Object.getOwnPropertyNames(window).filter(k => /^__v/i.test(k))",
        href_prefix=panel) == ["__vlTestAgent"]
    for script, message in [
        ("throw new Error('boom')", "Error: boom"),
        ("return Promise.reject('plain text')", "plain text"),
        ("await Promise.reject(new TypeError('Load failed'))", "TypeError: Load failed"),
        ("return 1n", "result is not JSON: TypeError"),
        ("return (", "SyntaxError"),
    ]:
        with pytest.raises(PageError) as err:
            platform.run_js(script, href_prefix=panel)
        assert err.value.message.startswith(message), script


def test_frames_from_other_hosts_run_their_own_agent(platform, start_browser):
    panel = f"{PLATFORM_ORIGIN}/app/mapquill"
    foreign = platform.add_page("/frame", "<!doctype html><title>f</title><p>frame",
                                host="evil.test", label="foreign-frame")
    start_browser(panel)
    platform.run_js(f"""
        for (const [src, sandbox] of [[{json.dumps(foreign)}, null],
                                      ['/app/mapquill/sandboxed', 'allow-scripts']]) {{
          const f = document.createElement('iframe');
          if (sandbox) f.setAttribute('sandbox', sandbox);
          f.src = src;
          document.body.append(f);
        }}""", href_prefix=panel, timeout=30)
    frame = platform.wait_agent(href_prefix=foreign, top=False)
    assert frame["label"] == "foreign-frame"
    assert platform.run_js("return [location.origin, window === top]", href_prefix=foreign) == \
        ["https://evil.test", False]
    # An opaque origin still reaches its server.
    assert platform.run_js("return String(window.origin)",
                           href_prefix=f"{PLATFORM_ORIGIN}/app/mapquill/sandboxed") == "null"


def test_agents_follow_navigation_and_gone_pages_stop_matching(platform, start_browser):
    panel = f"{PLATFORM_ORIGIN}/app/mapquill"
    start_browser(panel)
    platform.wait_agent(href_prefix=panel, timeout=30)
    launcher = platform.navigate(f"{PLATFORM_ORIGIN}/home", href_prefix=panel)
    assert launcher["label"] == "launcher"
    with pytest.raises(AssertionError, match="no live agent"):
        platform.run_js("return 1", href_prefix=panel, timeout=1)
    assert platform.run_js("return document.querySelectorAll('#panels a').length",
                           label="launcher") == 2


@pytest.mark.parametrize("title", ["Atlasorie", "آتلاسوری"])
def test_window_facts_of_an_engine_window(title, platform, start_browser):
    browser = start_browser(platform.add_page("/titled", f"<!doctype html><title>{title}</title>"))
    window = browser.main_window()
    harness.wait_until(lambda: window.title == title, 20, f"the title {title}")
    assert window.pid == browser.pid and window.exists()
    assert window.decorated and window.frame_extents[2] > 0
    width, height = window.inner_size
    assert 100 < width <= 1920 and 100 < height <= 1080
    window.wm_state("add", "maximized_vert", "maximized_horz")
    harness.wait_until(lambda: window.maximized, 5, "maximized")
    window.wm_state("add", "fullscreen")
    harness.wait_until(lambda: window.fullscreen and window.inner_size == (1920, 1080), 5,
                       "full screen")
    window.activate()
    harness.wait_until(lambda: window.active, 5, "active")


def test_screenshot_shows_what_a_person_sees(platform, start_browser, tmp_path):
    url = platform.add_page("/red", "<!doctype html><body style='background:#c03'>")
    window = start_browser(url).main_window()
    platform.wait_agent(href_prefix=url, timeout=30)
    g = window.geometry
    x, y = g.x + g.width // 2, g.y + g.height - 20  # well inside the page

    def pixel():
        png = harness.screenshot(tmp_path / "s.png").read_bytes()
        assert struct.unpack(">II", png[16:24]) == (1920, 1080)
        rows = zlib.decompress(png[png.index(b"IDAT") + 4:png.index(b"IEND") - 8])
        at = y * (1 + 1920 * 3) + 1 + x * 3
        return rows[at:at + 3]

    # The page registers before its first paint.
    harness.wait_until(lambda: pixel() == b"\xcc\x00\x33", 10, "the page's colour on screen")


def test_a_closed_window_ends_its_program_and_exit_code_is_read(platform, start_browser):
    browser = start_browser(f"{PLATFORM_ORIGIN}/")
    window = browser.main_window()
    window.close()
    assert browser.wait_exit(15) == 0
    harness.wait_until(lambda: not window.exists(), 5, "the window gone")


# -- the entry script ---------------------------------------------------------------------------


def live_pids() -> set[int]:
    out = set()
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            if stat.read_text().rsplit(")", 1)[1].split()[0] != "Z":
                out.add(int(stat.parent.name))
        except (OSError, IndexError):
            pass
    return out


def leftovers_after(action):
    """Runs action, then gives the processes and sandbox directories it left behind."""
    tmp = Path(os.environ["TMPDIR"])
    pids, dirs = live_pids(), set(tmp.glob("virel-sandbox.*"))
    result = action()

    def left():
        return live_pids() - pids - {os.getpid()}, set(tmp.glob("virel-sandbox.*")) - dirs

    # The kernel may take a moment to reap the ended namespace.
    try:
        harness.wait_until(lambda: left() == (set(), set()), 5, "the sandbox gone")
    except AssertionError:
        pass
    return (result, *left())


@pytest.mark.parametrize("script,status", [
    ("exit 0", 0),
    ("exit 3", 3),
    ("kill -KILL $$", 137),
    ("curl -sf $VIREL_PLATFORM_CONTROL/health >/dev/null && xprop -root >/dev/null "
     "&& secret-tool search --all service nothing; exit 5", 5),
])
def test_entry_passes_on_the_status_and_leaves_nothing(script, status):
    r, procs, dirs = leftovers_after(
        lambda: subprocess.run([str(ENTRY), "--", "sh", "-c", script], capture_output=True,
                               text=True, timeout=60))
    assert r.returncode == status, r.stderr
    assert (procs, dirs) == (set(), set())


def test_entry_kills_what_the_command_left_running():
    r, procs, dirs = leftovers_after(
        lambda: subprocess.run([str(ENTRY), "--", "sh", "-c", "setsid sleep 300 & exit 0"],
                               capture_output=True, text=True, timeout=60))
    assert r.returncode == 0
    assert "left behind by the command and killed" in r.stderr and "sleep" in r.stderr
    assert (procs, dirs) == (set(), set())


def test_entry_tears_down_on_a_signal():
    def interrupted():
        p = subprocess.Popen([str(ENTRY), "--", "sh", "-c", "echo up; exec sleep 300"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        assert p.stdout.readline() == "up\n"
        p.terminate()
        return p.wait(30)

    status, procs, dirs = leftovers_after(interrupted)
    assert status == 143
    assert (procs, dirs) == (set(), set())


def test_sandboxes_run_side_by_side_and_pass_stdin_through():
    def both():
        ps = [subprocess.Popen([str(ENTRY), "--", "sh", "-c",
                                "xprop -root >/dev/null && curl -sf -o /dev/null "
                                "$VIREL_PLATFORM_CONTROL/health && cat"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
              for _ in range(2)]
        return [p.communicate(f"sandbox {i}\n", timeout=60) + (p.returncode,)
                for i, p in enumerate(ps)]

    results, procs, dirs = leftovers_after(both)
    assert results == [("sandbox 0\n", None, 0), ("sandbox 1\n", None, 0)]
    assert (procs, dirs) == (set(), set())


def test_visible_display_falls_back_to_xvfb_without_one():
    r = run([str(ENTRY), "--display-visible", "--", "sh", "-c",
             "echo $DISPLAY $VIREL_SANDBOX_WM"], env=os.environ | {"DISPLAY": ""}, timeout=60)
    assert r.stdout == ":99 openbox\n"
    assert "using Xvfb" in r.stderr
