"""Start-up of the shell: title, window, prologue globals, permission policy, exits."""

from __future__ import annotations

import json
import sys
from pathlib import Path

import pytest

from harness import (BUILT_IN_START, E2E_DIR, PLATFORM_HOST, PLATFORM_HOST2, descendants, run,
                     wait_until)
from test_signin_platform import call, ticket_for

sys.path.insert(0, str(E2E_DIR / "platform"))  # "platform" itself names a standard module
from api_client import PlatformApi  # noqa: E402

PERSIAN_TITLE = "آتلاسوری"


def main_page(platform, href_prefix=BUILT_IN_START, timeout=30):
    return platform.wait_agent(href_prefix=href_prefix, top=True, timeout=timeout)


@pytest.mark.parametrize("env, title", [
    ({}, "Atlasorie"),
    ({"LANG": "fa_IR.UTF-8"}, PERSIAN_TITLE),
    ({"LANG": "en_US.UTF-8", "LANGUAGE": "fa:en"}, PERSIAN_TITLE),
])
def test_main_window_opens_on_the_built_in_address(start_shell, platform, env, title):
    shell = start_shell(env=env)
    window = shell.main_window(timeout=30)
    main_page(platform)
    assert window.title == title
    wait_until(lambda: window.maximized, 10, "the main window to be maximized")
    width, height = window.inner_size
    assert width >= 480 and height >= 360
    hints = run(["xprop", "-id", str(window.id), "WM_NORMAL_HINTS"]).stdout
    assert "program specified minimum size: 480 by 360" in hints


@pytest.mark.parametrize("env, boot_lang", [
    ({}, ""),  # LANG=C.UTF-8: "c" is one letter
    ({"LANG": "fa_IR.UTF-8"}, "fa"),
    ({"LC_ALL": "de-AT@euro", "LANG": "fa_IR"}, "de"),
    ({"LC_ALL": "fas_IR", "LANG": "en_US"}, "en"),
])
def test_prologue_runs_before_the_pages_first_script(start_shell, platform, env, boot_lang):
    start_shell(env=env)
    agent = main_page(platform)
    # `early` is what the page's own first script saw.
    assert agent["early"].get("__VL_PANEL_URL") == BUILT_IN_START
    assert agent["early"].get("__VL_BOOT_LANG") == boot_lang


def test_an_https_argument_on_the_platform_host_is_the_start_address(start_shell, platform):
    address = f"https://{PLATFORM_HOST}/app/mapquill/Deep?x=1&Y=2#Part"
    start_shell([address])
    agent = main_page(platform, href_prefix=f"https://{PLATFORM_HOST}/app/mapquill/Deep")
    assert agent["early"].get("__VL_PANEL_URL") == address


@pytest.mark.parametrize("argument", [
    f"https://{PLATFORM_HOST2}/app/mapquill",
    f"http://{PLATFORM_HOST}/app/mapquill",
    "--virel-signout=1",
])
def test_other_arguments_leave_the_built_in_address(start_shell, platform, argument):
    start_shell([argument])
    agent = main_page(platform)
    assert agent["early"].get("__VL_PANEL_URL") == BUILT_IN_START


@pytest.mark.parametrize("argument", [
    BUILT_IN_START.replace(f"https://{PLATFORM_HOST}", f"HTTPS://{PLATFORM_HOST.upper()}"),
    " " + BUILT_IN_START,
])
def test_an_accepted_argument_in_any_form_opens_the_panel(start_shell, platform, argument):
    start_shell([argument])
    agent = main_page(platform)
    assert agent["early"].get("__VL_PANEL_URL") == argument
    # The permission policy expects the start host.
    assert platform.run_js(GEOLOCATION, href_prefix=BUILT_IN_START, timeout=20) == "allowed"


def test_prologue_is_not_run_in_frames(start_shell, platform):
    inner = platform.add_page("/e2e/inner", "<p>inner</p>", label="inner")
    outer = platform.add_page("/e2e/outer", f"<iframe src='{inner}'></iframe>", label="outer")
    start_shell([outer])
    top = main_page(platform, href_prefix=outer)
    frame = platform.wait_agent(href_prefix=inner, top=False, timeout=30)
    assert top["early"].get("__VL_PANEL_URL") == outer
    assert "__VL_PANEL_URL" not in frame["early"]
    assert "__VL_BOOT_LANG" not in frame["early"]


def web_process_environment(shell) -> dict[str, str]:
    """The environment the engine's web process was started with: the shell's own, as set
    before the engine started."""
    for pid in descendants(shell.pid):
        try:
            if Path(f"/proc/{pid}/comm").read_text().strip().startswith("WebKitWebProces"):
                raw = Path(f"/proc/{pid}/environ").read_bytes()
                return dict(e.decode(errors="replace").partition("=")[::2]
                            for e in raw.split(b"\0") if e)
        except OSError:
            continue
    raise AssertionError("no web process found")


@pytest.mark.parametrize("given, want", [(None, "1"), ("", ""), ("0", "0")])
def test_webkit_switches_are_set_only_when_absent(start_shell, platform, given, want):
    names = ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")
    shell = start_shell(env={name: given for name in names})
    main_page(platform)
    env = web_process_environment(shell)
    assert [env.get(name) for name in names] == [want, want]


def test_sign_in_gate_off_is_logged(start_shell, platform):
    shell = start_shell(env={"VIREL_SHARED_SIGNIN": " 0 "})
    main_page(platform)
    assert "[virel-signin] start: off\n" in shell.stderr()


# How each permission request ends in the page. Geolocation that the shell allows reaches the
# engine's location provider, of which the sandbox has none, so it fails as unavailable (2)
# rather than denied (1). A notification request is answered "granted" or "denied".
GEOLOCATION = """
  return await new Promise(resolve => navigator.geolocation.getCurrentPosition(
      () => resolve("position"), e => resolve(e.code === 1 ? "denied" : "allowed"),
      {timeout: 8000}));
"""
NOTIFICATION = "return await Notification.requestPermission();"


def test_location_is_allowed_on_the_start_host_only(start_shell, platform):
    other = platform.add_page("/e2e/elsewhere", "<p>elsewhere</p>", host=PLATFORM_HOST2)
    start_shell()
    main_page(platform)
    assert platform.run_js(GEOLOCATION, href_prefix=BUILT_IN_START, timeout=20) == "allowed"
    platform.navigate(other, href_prefix=BUILT_IN_START)
    assert platform.run_js(GEOLOCATION, href_prefix=other, timeout=20) == "denied"


def test_notifications_are_denied_even_on_the_start_host(start_shell, platform):
    start_shell()
    main_page(platform)
    assert platform.run_js(NOTIFICATION, href_prefix=BUILT_IN_START, timeout=20) == "denied"


def test_closing_the_window_ends_the_shell_with_status_zero(start_shell, platform):
    shell = start_shell()
    window = shell.main_window(timeout=30)
    main_page(platform)
    window.close()
    assert shell.wait_exit(timeout=15) == 0


def test_without_a_display_the_shell_fails_with_a_diagnostic(start_shell):
    shell = start_shell(env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
    assert shell.wait_exit(timeout=15) != 0
    assert "error while running virel desktop shell: " in shell.stderr()
    assert not shell.windows()


def test_start_up_time_to_the_panels_load_event(start_shell, platform, record_property):
    shell = start_shell()
    main_page(platform)

    def load_end():
        return platform.run_js("return performance.timing.loadEventEnd || 0",
                               href_prefix=BUILT_IN_START)

    load_end_ms = wait_until(load_end, 20, "the panel's load event")
    elapsed_ms = load_end_ms - shell.started_wall * 1000
    record_property("startup_to_load_event_ms", round(elapsed_ms))
    print(f"\nstart-up to the panel's load event: {elapsed_ms:.0f} ms")
    assert 0 < elapsed_ms < 60_000


def test_after_a_hand_off_the_page_still_knows_the_start_address(start_shell, platform, keyring,
                                                               tmp_path):
    # A shared record of a real client session, as another shell of this user leaves it.
    user, access = PlatformApi(platform).create_user("prologue")
    session = call("POST", "/api/sso/client-session", {"ticket": ticket_for(access)})[2]
    vault = {"service": "virel.desktop.signin", "username": "shared"}
    keyring.store(json.dumps({"v": 1, "user_id": user, "refresh_token": session["refreshToken"],
                              "updated_at": 1}), **vault)
    try:
        shell = start_shell(env={"VIREL_SIGNIN_DIR": str(tmp_path / "store")})
        agent = main_page(platform)
        assert "[virel-signin] start: shared session \u2192 ticket hand-off" in shell.stderr()
        assert platform.requests(path="/api/sso/session"), "the window did not open on the session"
        assert agent["early"].get("__VL_PANEL_URL") == BUILT_IN_START
    finally:
        keyring.clear(**vault)
