"""The shell's page commands through the real transport: admission, dispatch and the gate."""

from __future__ import annotations

import pytest

from harness import BUILT_IN_START, FOREIGN_HOST, PLATFORM_HOST, PLATFORM_HOST2


@pytest.fixture
def shell(start_shell, platform):
    started = start_shell()
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    return started


def call_from_main(platform, command, args=None, href_prefix=BUILT_IN_START):
    return platform.invoke(command, args, href_prefix=href_prefix, top=True)


def test_gate_show_from_the_panel_shows_the_window(shell, platform):
    assert call_from_main(platform, "virel_gate_show") == {"ok": None}
    assert call_from_main(platform, "virel_gate_open") == {"ok": None}
    assert call_from_main(platform, "virel_app_ready") == {"ok": None}
    window = shell.main_window()
    assert window.exists() and not window.hidden


@pytest.mark.parametrize("host", [PLATFORM_HOST2, "deep.sub.virel.test"])
def test_gate_commands_on_another_platform_host_are_admitted_but_untrusted(shell, platform,
                                                                        host):
    page = platform.add_page("/e2e/other", "<p>other</p>", host=host)
    platform.navigate(page, href_prefix=BUILT_IN_START)
    assert call_from_main(platform, "virel_gate_show", href_prefix=page) == {
        "error": "gate: not the application's own page"}
    # Admitted: the handler itself gives these answers.
    assert call_from_main(platform, "virel_app_ready", href_prefix=page) == {
        "error": "ready: not the application's own page"}


@pytest.mark.parametrize("origin, path", [
    (f"https://{PLATFORM_HOST}:8443", "/e2e/port"),
    (f"http://{PLATFORM_HOST}", "/e2e/plain"),
])
def test_pages_on_another_port_or_plain_http_are_refused(shell, platform, origin, path):
    platform.add_page(path, "<p>refused</p>")
    address = origin + path
    platform.navigate(address, href_prefix=BUILT_IN_START)
    for command in ("virel_gate_show", "plugin:window|is_visible"):
        assert call_from_main(platform, command, href_prefix=address) == {
            "error": f"Command {command} not allowed by ACL"}


def test_a_foreign_frame_inside_the_panel_is_refused(shell, platform):
    inner = platform.add_page("/e2e/foreign", "<p>foreign</p>", host=FOREIGN_HOST,
                              label="foreign")
    outer = platform.add_page("/e2e/with-frame", f"<iframe src='{inner}'></iframe>")
    platform.navigate(outer, href_prefix=BUILT_IN_START)
    frame_reply = platform.invoke("virel_app_ready", href_prefix=inner, top=False)
    assert frame_reply == {"error": "Command virel_app_ready not allowed by ACL"}
    # The top page that holds it is still trusted.
    assert call_from_main(platform, "virel_app_ready", href_prefix=outer) == {"ok": None}


def test_refusal_not_found_and_argument_texts(shell, platform):
    assert call_from_main(platform, "plugin:window|close") == {
        "error": "Command plugin:window|close not allowed by ACL"}
    assert call_from_main(platform, "virel_no_such_command") == {
        "error": "Command virel_no_such_command not allowed by ACL"}
    for name in ("kova_devtools", "kova_private_window", "kova_set_options"):
        assert call_from_main(platform, name) == {"error": f"Command {name} not found"}
    assert call_from_main(platform, "tts_speak", {"lang": "en"}) == {
        "error": "invalid args `text` for command `tts_speak`: "
                 "command tts_speak missing required key text"}
    assert call_from_main(platform, "tts_speak", {"text": "hi", "rate": "fast"})["error"].startswith(
        "invalid args `rate` for command `tts_speak`: ")


def test_a_sandboxed_frame_of_the_platform_itself_is_refused(shell, platform):
    # Its origin is opaque ("null"), whatever its address says.
    inner = platform.add_page("/e2e/sandboxed", "<p>sandboxed</p>", label="sandboxed")
    outer = platform.add_page("/e2e/with-sandbox",
                              f"<iframe sandbox='allow-scripts' src='{inner}'></iframe>")
    platform.navigate(outer, href_prefix=BUILT_IN_START)
    assert platform.invoke("virel_app_ready", href_prefix=inner, top=False) == {
        "error": "Command virel_app_ready not allowed by ACL"}


@pytest.mark.parametrize("label", ["private-gate", "virel-battle-gate"])
def test_gate_commands_from_a_further_window_on_the_platform_host_are_untrusted(shell, platform,
                                                                                label):
    page = platform.add_page(f"/e2e/further-{label}", "<p>further</p>")
    assert call_from_main(platform, "virel_open_window", {"url": page, "label": label}) == {
        "ok": None}
    platform.wait_agent(href_prefix=page, top=True, timeout=30)
    assert platform.invoke("virel_gate_show", href_prefix=page, top=True) == {
        "error": "gate: not the application's own page"}
    assert platform.invoke("virel_app_ready", href_prefix=page, top=True) == {
        "error": "ready: not the application's own page"}
