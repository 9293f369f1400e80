"""The desktop bridge and the scope guard in the real engine, inside the real shell."""

from __future__ import annotations

import json
import time
from pathlib import Path

import pytest

from harness import (BUILT_IN_START, FOREIGN_HOST, PLATFORM_DOMAIN, PLATFORM_HOST,
                     PLATFORM_ORIGIN, PageUnloaded, wait_until)
from test_tts import path_without_fakes, speech_calls

SCRIPTS_DIR = Path(__file__).resolve().parents[2] / "src" / "scripts"
LAUNCHER = f"{PLATFORM_ORIGIN}/"
LAUNCHER_ONLY = r"^https://app\.virel\.test/$"
PONG_WAIT_MS = 3000


@pytest.fixture
def shell(start_shell, platform):
    started = start_shell()
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    return started


def post(message: dict, to: str = "window") -> str:
    return f"{to}.postMessage({json.dumps(message)}, '*'); return null"


def ping_and_wait(to: str = "window") -> str:
    """Page script: pings the bridge and gives the pong's origin, or null when none comes."""
    return f"""
      const pong = new Promise((resolve) => {{
        addEventListener("message", (e) => {{
          if (e.data && e.data.type === "virel.tts.pong") resolve(e.origin);
        }});
        setTimeout(() => resolve(null), {PONG_WAIT_MS});
      }});
      {to}.postMessage({{type: "virel.tts.ping"}}, "*");
      return await pong;
    """


def speak(text: str, **fields) -> dict:
    return {"type": "virel.tts.speak", "text": text, **fields}


def in_panel(platform, script: str, href_prefix: str = BUILT_IN_START):
    return platform.run_js(script, href_prefix=href_prefix, top=True)


def open_in_frame(platform, frame_origin: str, label: str) -> str:
    """Sends the main window to a page on the platform host that holds one frame on
    frame_origin; gives the frame's address once its page has registered."""
    host = frame_origin.split("://", 1)[1].split(":", 1)[0]
    frame = f"{frame_origin}/e2e/frame-{label}"
    platform.add_page(f"/e2e/frame-{label}", f"<p>{label}</p>", host=host, label=label)
    outer = platform.add_page(f"/e2e/outer-{label}", f"<iframe src='{frame}'></iframe>",
                              host=PLATFORM_HOST)
    platform.navigate(outer, href_prefix=BUILT_IN_START)
    platform.wait_agent(label=label, top=False, timeout=15)
    return frame


def test_globals_are_there_before_the_page_runs(shell, platform):
    agent = platform.wait_agent(href_prefix=BUILT_IN_START, top=True)
    assert agent["early"].get("__VIREL_DESKTOP__") is True
    assert agent["early"].get("__VIREL_DESKTOP_BRIDGE_INSTALLED__") is True
    assert agent["early"].get("__VL_SCOPE_GUARD__") is True
    assert in_panel(platform, f"""return [
        typeof __vlScopeTarget,
        __vlScopeTarget(__VL_PANEL_URL, "{LAUNCHER}", ""),
        __vlScopeTarget(__VL_PANEL_URL, "{PLATFORM_ORIGIN}/app/mapquill/x", "")]""") == [
        "function", BUILT_IN_START, ""]


def test_speech_from_the_panel_itself(shell, platform, fake_log):
    in_panel(platform, post(speak("  salam  ", lang="pt_BR", rate=0.5)))
    assert speech_calls(fake_log, 2) == [["-C"], ["-r", "-50", "-l", "pt", "--", "salam"]]
    # A rate out of range and a missing language fall back to 1.0 and Persian.
    fake_log.clear()
    in_panel(platform, post(speak("a" * 500, rate=2.5)))
    assert speech_calls(fake_log, 2) == [["-C"], ["-r", "0", "-l", "fa", "--", "a" * 400]]
    # A character that straddles the cut is left out whole.
    fake_log.clear()
    in_panel(platform, post(speak("a" * 399 + "😀 and more")))
    assert speech_calls(fake_log, 2) == [["-C"], ["-r", "0", "-l", "fa", "--", "a" * 399]]


# Frames over plain http cannot be had here: the engine blocks them inside an https page, and
# the shell opens no popups. The unit suite covers those origins.
@pytest.mark.parametrize("frame_origin, accepted", [
    (f"https://deep.sub.{PLATFORM_DOMAIN}", True),
    (f"https://{PLATFORM_DOMAIN}:8443", True),
    ("https://localhost:8443", True),
    (f"https://{FOREIGN_HOST}", False),
])
def test_speech_from_a_frame_counts_by_its_origin(shell, platform, fake_log, frame_origin,
                                                   accepted):
    frame = open_in_frame(platform, frame_origin, "speaker")
    platform.run_js(post(speak("from the frame"), to="parent"), href_prefix=frame, top=False)
    if accepted:
        assert speech_calls(fake_log, 2) == [
            ["-C"], ["-r", "0", "-l", "fa", "--", "from the frame"]]
    else:
        # The panel's own speech afterwards is spoken; nothing came before it.
        in_panel(platform, post(speak("marker")), href_prefix=PLATFORM_ORIGIN + "/e2e/outer")
        assert speech_calls(fake_log, 2) == [["-C"], ["-r", "0", "-l", "fa", "--",
                                                              "marker"]]


def test_a_ping_from_a_frame_is_answered_to_that_frame(shell, platform):
    frame = open_in_frame(platform, f"https://deep.sub.{PLATFORM_DOMAIN}", "pinger")
    assert platform.run_js(ping_and_wait(to="parent"), href_prefix=frame, top=False,
                           timeout=10) == PLATFORM_ORIGIN


def test_a_ping_is_answered_only_when_spd_say_is_found(start_shell, platform):
    start_shell()
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    assert in_panel(platform, ping_and_wait()) == PLATFORM_ORIGIN


def test_no_pong_without_spd_say(start_shell, platform, fake_log):
    start_shell(env={"PATH": path_without_fakes()})
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    assert in_panel(platform, ping_and_wait()) is None
    in_panel(platform, post(speak("unheard")))
    time.sleep(0.5)
    assert fake_log.calls("spd-say") == []


def test_stop_before_any_probe_invokes_nothing(shell, platform, fake_log):
    in_panel(platform, post({"type": "virel.tts.stop"}))
    in_panel(platform, post(speak("first")))
    assert speech_calls(fake_log, 2) == [["-C"], ["-r", "0", "-l", "fa", "--", "first"]]
    # Once speech is known to be there, stop cancels it.
    in_panel(platform, post({"type": "virel.tts.stop"}))
    assert speech_calls(fake_log, 3)[2] == ["-C"]


def test_a_speak_beside_the_first_ping_is_not_spoken(shell, platform, fake_log):
    page = platform.add_page("/e2e/early-speech", """
      <script>
        window.__pong = false;
        addEventListener("message", (e) => {
          if (e.data && e.data.type === "virel.tts.pong") window.__pong = true;
        });
        postMessage({type: "virel.tts.ping"}, "*");
        postMessage({type: "virel.tts.speak", text: "too early"}, "*");
      </script>""")
    platform.navigate(page, href_prefix=BUILT_IN_START)
    wait_until(lambda: in_panel(platform, "return window.__pong", href_prefix=page), 10,
               "the pong")
    in_panel(platform, post(speak("now")), href_prefix=page)
    assert speech_calls(fake_log, 2) == [["-C"], ["-r", "0", "-l", "fa", "--", "now"]]
    time.sleep(0.3)
    assert len(fake_log.calls("spd-say")) == 2


def injected_text() -> str:
    bridge = (SCRIPTS_DIR / "desktop-bridge.js").read_text()
    return bridge.replace("@VIREL_PLATFORM_DOMAIN@", PLATFORM_DOMAIN) + (
        SCRIPTS_DIR / "scope-guard.js").read_text()


def test_injecting_twice_installs_once(shell, platform, fake_log):
    same = in_panel(platform, f"""
      const before = window.__vlScopeTarget;
      (0, eval)({json.dumps(injected_text())});
      return before === window.__vlScopeTarget""")
    assert same is True
    in_panel(platform, post(speak("once")))
    assert speech_calls(fake_log, 2) == [["-C"], ["-r", "0", "-l", "fa", "--", "once"]]
    time.sleep(0.3)
    assert len(fake_log.calls("spd-say")) == 2


def go_to_launcher(platform, from_prefix: str) -> int:
    after = platform.last_agent_seq()
    try:
        in_panel(platform, f"location.assign({json.dumps(LAUNCHER)}); return null",
                 href_prefix=from_prefix)
    except PageUnloaded:
        pass
    return after


def test_the_launcher_sends_the_window_back_three_times(shell, platform):
    for bounce in range(3):
        after = go_to_launcher(platform, BUILT_IN_START)
        platform.wait_agent(href_prefix=BUILT_IN_START, top=True, after=after, timeout=15)
    record = json.loads(in_panel(platform,
                                 "return sessionStorage.getItem('virel.scope.bounce')"))
    assert record["n"] == 3
    # The fourth within 15 seconds is not made: the launcher stays.
    after = go_to_launcher(platform, BUILT_IN_START)
    platform.wait_agent(href_regex=LAUNCHER_ONLY, top=True, after=after, timeout=15)
    time.sleep(1)
    assert platform.wait_agent(top=True, timeout=5)["href"] == LAUNCHER


def test_a_launcher_in_a_frame_is_left_alone(shell, platform):
    outer = platform.add_page("/e2e/launcher-frame", f"<iframe src='{LAUNCHER}'></iframe>")
    platform.navigate(outer, href_prefix=BUILT_IN_START)
    frame = platform.wait_agent(href_regex=LAUNCHER_ONLY, top=False, timeout=15)
    assert frame["label"] == "launcher"
    time.sleep(1)
    assert platform.run_js("return [typeof window.__VL_SCOPE_GUARD__, "
                           "typeof window.__VIREL_DESKTOP__, location.href]",
                           href_regex=LAUNCHER_ONLY, top=False) == [
        "undefined", "undefined", LAUNCHER]
    assert platform.wait_agent(top=True)["href"] == outer
