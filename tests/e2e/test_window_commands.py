"""The window commands and the core window, web-view, app and path queries, driven from real
pages of the panel's host, with window facts read from outside (xprop, xwininfo, /proc)."""

from __future__ import annotations

import itertools
import os
import signal
from pathlib import Path

import pytest

from harness import (BUILT_IN_START, FOREIGN_HOST, PLATFORM_HOST, Window, active_window, run,
                     screen_size, wait_until)

DEFAULT_TITLE = "ویرل"
_paths = itertools.count(1)


@pytest.fixture
def shell(start_shell, platform):
    started = start_shell()
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    started.main_window(timeout=30)
    return started


def from_main(platform, command, args=None):
    return platform.invoke(command, args, href_prefix=BUILT_IN_START, top=True)


def page(platform, name: str = "page", host: str | None = None) -> str:
    """A fresh page with the test agent; its address is unique to this call."""
    return platform.add_page(f"/e2e/win/{name}-{next(_paths)}", f"<p>{name}</p>", host=host)


class Further:
    """A further window opened by the main window's page, with its own page."""

    def __init__(self, shell, platform, label: str, url: str, window: Window):
        self.shell, self.platform, self.label, self.url, self.window = (shell, platform, label,
                                                                        url, window)

    def invoke(self, command, args=None, timeout: float = 10):
        return self.platform.invoke(command, args, href_prefix=self.url, top=True,
                                    timeout=timeout)

    def ctl(self, op, **sizes):
        return self.invoke("virel_window_ctl", {"op": op, **sizes})


def open_further(shell, platform, label: str | None = "private-w", url: str | None = None,
                 **args) -> Further:
    url = url or page(platform, "further")
    before = {w.id for w in shell.windows()}
    call = {"url": url, **args}
    if label is not None:
        call["label"] = label
    assert from_main(platform, "virel_open_window", call) == {"ok": None}
    platform.wait_agent(href_prefix=url, top=True, timeout=30)
    new = wait_until(lambda: [w for w in shell.windows() if w.id not in before], 20,
                     "the further window")
    assert len(new) == 1
    return Further(shell, platform, label, url, new[0])


def window_labels(platform) -> list[str]:
    reply = from_main(platform, "plugin:window|get_all_windows")
    return reply["ok"]


def settles(check, what: str, timeout: float = 10):
    return wait_until(check, timeout, what, interval=0.1)


# -- virel_window_ctl -----------------------------------------------------------------------


@pytest.mark.parametrize("sizes, want", [
    ({}, (1280, 800)),
    ({"width": 100, "height": 100}, (320, 240)),
    ({"width": 10000, "height": 10000}, (7680, 4320)),
    ({"width": -640, "height": -1}, (320, 240)),
    ({"width": 700.4, "height": None}, (700, 800)),
])
def test_size_leaves_full_screen_and_maximized_then_sets_and_centres(shell, platform, sizes, want):
    w = open_further(shell, platform, width=900, height=700)
    assert w.ctl("maximize") == {"ok": None}
    settles(lambda: w.window.maximized, "maximized")
    assert w.ctl("fullscreen") == {"ok": None}
    settles(lambda: w.window.fullscreen, "full screen")

    assert w.ctl("size", **sizes) == {"ok": None}
    settles(lambda: w.window.inner_size == want, f"inner size {want}")
    assert not w.window.fullscreen and not w.window.maximized
    assert w.invoke("plugin:window|inner_size") == {"ok": {"width": want[0], "height": want[1]}}
    assert w.invoke("plugin:window|is_maximized") == {"ok": False}
    assert w.invoke("plugin:window|is_fullscreen") == {"ok": False}
    screen_w, screen_h = screen_size()
    if want[0] < screen_w and want[1] < screen_h:
        settles(lambda: centred(w.window), "the window centred on the screen")


def centred(window: Window) -> bool:
    """Whether the window, frame included, is centred on the screen, as xwininfo and the
    window manager's frame extents show it; openbox's frame is a few pixels."""
    screen_w, screen_h = screen_size()
    g, (left, right, top, bottom) = window.geometry, window.frame_extents
    mid_x = g.x - left + (left + g.width + right) / 2
    mid_y = g.y - top + (top + g.height + bottom) / 2
    return abs(mid_x - screen_w / 2) <= 24 and abs(mid_y - screen_h / 2) <= 40


def test_size_on_the_main_window_keeps_its_minimum_and_centres_it(shell, platform):
    main = shell.main_window()
    assert from_main(platform, "virel_window_ctl", {"op": "size", "width": 100, "height": 100}) \
        == {"ok": None}
    settles(lambda: not main.maximized and main.inner_size == (480, 360), "480 x 360")
    settles(lambda: centred(main), "the main window centred on the screen")


@pytest.mark.parametrize("op", ["Size", "", "SIZE", "close ", "minimize", "unmaximize"])
def test_ops_outside_the_seven_are_unknown(shell, platform, op):
    main = shell.main_window()
    assert from_main(platform, "virel_window_ctl", {"op": op}) == {
        "error": "virel_window_ctl: unknown op"}
    assert main.exists()


@pytest.mark.parametrize("args, key, reason", [
    ({}, "op", "command virel_window_ctl missing required key op"),
    ({"op": 5}, "op", "invalid type: integer `5`, expected a string"),
    ({"op": "close", "width": "wide"}, "width", 'invalid type: string "wide", expected f64'),
    ({"op": "close", "height": True}, "height", "invalid type: boolean `true`, expected f64"),
])
def test_every_argument_is_read_before_any_op(shell, platform, args, key, reason):
    assert from_main(platform, "virel_window_ctl", args) == {
        "error": f"invalid args `{key}` for command `virel_window_ctl`: {reason}"}
    assert shell.main_window().exists()  # "close" with a bad width closed nothing


def test_close_closes_only_the_calling_window(shell, platform):
    w = open_further(shell, platform)
    try:
        reply = w.ctl("close")
    except Exception:  # the page may go before its answer arrives
        reply = {"ok": None}
    assert reply == {"ok": None}
    settles(lambda: not w.window.exists(), "the further window to close")
    assert shell.main_window().exists()
    assert window_labels(platform) == ["main"]


@pytest.mark.parametrize("hide", [
    lambda w: run(["xdotool", "windowminimize", str(w.id)]),
    lambda w: run(["xdotool", "windowunmap", str(w.id)]),
], ids=["minimized", "unmapped"])
def test_front_shows_and_focuses_a_hidden_window(shell, platform, hide):
    w = open_further(shell, platform)
    settles(lambda: w.window.active, "the new window to be active")
    hide(w.window)
    settles(lambda: not w.window.active, "the window to lose the focus")
    assert w.ctl("front") == {"ok": None}
    settles(lambda: w.window.active and not w.window.hidden, "the window in front again")
    assert w.invoke("plugin:window|is_visible") == {"ok": True}
    settles(lambda: w.invoke("plugin:window|is_focused") == {"ok": True}, "focused, as queried")


def test_framed_and_frameless_toggle_the_decorations(shell, platform):
    w = open_further(shell, platform)
    assert w.window.decorated
    assert w.ctl("frameless") == {"ok": None}
    settles(lambda: not w.window.decorated, "no frame")
    assert w.invoke("plugin:window|is_decorated") == {"ok": False}
    assert w.ctl("framed") == {"ok": None}
    settles(lambda: w.window.decorated, "the frame back")
    assert w.invoke("plugin:window|is_decorated") == {"ok": True}


def test_maximize_and_fullscreen(shell, platform):
    w = open_further(shell, platform)
    assert w.ctl("maximize") == {"ok": None}
    settles(lambda: w.window.maximized, "maximized")
    settles(lambda: w.invoke("plugin:window|is_maximized") == {"ok": True}, "maximized, queried")
    assert w.ctl("fullscreen") == {"ok": None}
    settles(lambda: w.window.fullscreen, "full screen")
    settles(lambda: w.invoke("plugin:window|is_fullscreen") == {"ok": True}, "full screen, queried")
    assert w.window.inner_size == screen_size()
    # Only "size" leaves full screen.
    assert w.ctl("maximize") == {"ok": None}
    assert w.ctl("framed") == {"ok": None}
    assert w.window.fullscreen


# -- virel_open_window ----------------------------------------------------------------------


@pytest.mark.parametrize("url, error", [
    (f"http://{PLATFORM_HOST}/e2e/win/x", "virel_open_window: foreign host refused"),
    (f"https://{FOREIGN_HOST}/e2e/win/x", "virel_open_window: foreign host refused"),
    (f"https://sub.{PLATFORM_HOST}/x", "virel_open_window: foreign host refused"),
    ("mailto:someone@virel.test", "virel_open_window: foreign host refused"),
    ("/app/mapquill", "virel_open_window: bad address"),
    ("", "virel_open_window: bad address"),
])
def test_open_window_refuses_other_hosts_and_relative_addresses(shell, platform, url, error):
    assert from_main(platform, "virel_open_window", {"url": url, "label": "private-r"}) == {
        "error": error}
    assert len(shell.windows()) == 1 and window_labels(platform) == ["main"]


def test_open_window_takes_the_same_host_on_another_port(shell, platform):
    url = f"https://{PLATFORM_HOST}:8443/e2e/win/port"
    assert from_main(platform, "virel_open_window", {"url": url, "label": "private-port"}) == {
        "ok": None}
    settles(lambda: len(shell.windows()) == 2, "a second window")
    assert window_labels(platform) == ["main", "private-port"]


@pytest.mark.parametrize("label, want", [
    ("Map Tool #2!", "MapTool2"),
    ("!!! ... ###", "virel-game"),
    ("", "virel-game"),
    (None, "virel-game"),
    ("نقشه-x", "-x"),
    ("A" * 60, "A" * 48),
])
def test_open_window_filters_the_label(shell, platform, label, want):
    open_further(shell, platform, label=label)
    assert window_labels(platform) == sorted(["main", want])


def test_a_second_open_with_the_same_label_only_raises_the_first(shell, platform):
    first = open_further(shell, platform, label="private-twice", width=640, height=480,
                         title="first")
    other = page(platform, "other")
    main = shell.main_window()
    main.activate()
    settles(lambda: main.active, "the main window active")
    assert from_main(platform, "virel_open_window", {
        "url": other, "label": "private-twice", "width": 1000, "height": 700,
        "title": "second"}) == {"ok": None}
    settles(lambda: first.window.active, "the first window raised and focused")
    assert len(shell.windows()) == 2
    assert first.window.title == "first" and first.window.inner_size == (640, 480)
    assert platform.run_js("return location.href", href_prefix=first.url, top=True) == first.url
    assert not [a for a in platform.agents() if a.get("href", "").startswith(other)]


@pytest.mark.parametrize("args, size", [
    ({"width": 100, "height": 100}, (480, 360)),
    ({}, (1280, 800)),
    ({"width": 800.6, "height": None}, (801, 800)),
])
def test_open_window_clamps_its_size(shell, platform, args, size):
    w = open_further(shell, platform, **args)
    settles(lambda: w.window.inner_size == size, f"inner size {size}")


@pytest.mark.parametrize("args, title", [
    ({"title": ""}, ""),
    ({}, DEFAULT_TITLE),
    ({"title": None}, DEFAULT_TITLE),
    ({"title": "Atlas — نقشه"}, "Atlas — نقشه"),
])
def test_open_window_titles(shell, platform, args, title):
    w = open_further(shell, platform, **args)
    assert w.window.title == title
    assert w.invoke("plugin:window|title") == {"ok": title}


def test_a_further_window_focuses_and_is_not_maximized(shell, platform):
    w = open_further(shell, platform)
    settles(lambda: w.window.active, "the new window active")
    assert not w.window.maximized


def test_a_further_page_sees_the_built_in_panel_address_and_no_boot_language(start_shell,
                                                                             platform):
    # Started on another panel address of the host, which the main window's page sees.
    start = f"https://{PLATFORM_HOST}/app/mapquill/elsewhere?x=1"
    shell = start_shell([start])
    platform.wait_agent(href_prefix=start, top=True, timeout=30)
    url = page(platform, "prologue")
    assert platform.invoke("virel_open_window", {"url": url, "label": "private-p"},
                           href_prefix=start, top=True) == {"ok": None}
    agent = platform.wait_agent(href_prefix=url, top=True, timeout=30)
    assert agent["early"].get("__VL_PANEL_URL") == BUILT_IN_START
    assert "__VL_BOOT_LANG" not in agent["early"]
    assert platform.run_js("return ['__VL_BOOT_LANG' in window, window.__VIREL_DESKTOP__ === true,"
                           " window.__VL_SCOPE_GUARD__ === true]", href_prefix=url, top=True) == [
        False, True, True]
    assert shell.alive


@pytest.mark.parametrize("label, admitted", [
    (None, False),  # "virel-game"
    ("virel-game", False),
    ("Main", False),
    ("private", False),
    ("private-x", True),
    ("virel-battle-1", True),
    ("virel-battle-", True),
])
def test_the_label_decides_what_the_window_may_call(shell, platform, label, admitted):
    w = open_further(shell, platform, label=label)
    for command, args, ok in (
            ("plugin:window|is_visible", {}, {"ok": True}),
            ("virel_window_ctl", {"op": "framed"}, {"ok": None}),
            ("virel_open_window", {"url": page(platform, "nested"), "label": "private-n"},
             {"ok": None}),
            ("virel_open_app_window", {"url": f"https://{FOREIGN_HOST}/"},
             {"error": "foreign host refused"}),
            ("plugin:path|normalize", {"path": "/a/../b"}, {"ok": "/b"}),
    ):
        want = ok if admitted else {"error": f"Command {command} not allowed by ACL"}
        assert w.invoke(command, args) == want, command


# -- virel_open_app_window ------------------------------------------------------------------


@pytest.mark.parametrize("url, error", [
    (f"https://{FOREIGN_HOST}/app/mapquill", "foreign host refused"),
    (f"http://{PLATFORM_HOST}/app/mapquill", "foreign host refused"),
    ("app/mapquill", "bad address"),
])
def test_open_app_window_refusals_carry_no_prefix(shell, platform, url, error):
    assert from_main(platform, "virel_open_app_window", {"url": url}) == {"error": error}
    assert shell_processes(shell) == []


def shell_processes(shell) -> list[int]:
    """Other processes that run the shell's own program."""
    exe = os.path.realpath(shell.argv[0])
    found = []
    for proc in Path("/proc").glob("[0-9]*"):
        try:
            if int(proc.name) != shell.pid and os.readlink(proc / "exe") == exe:
                found.append(int(proc.name))
        except (OSError, ValueError):
            continue
    return found


def test_open_app_window_starts_a_second_shell_on_the_normalised_address(shell, platform):
    given = f"HTTPS://{PLATFORM_HOST.upper()}:443/app/mapquill/../mapquill/Second?y=2#top"
    normalised = f"https://{PLATFORM_HOST}/app/mapquill/Second?y=2#top"
    assert from_main(platform, "virel_open_app_window", {"url": given}) == {"ok": None}
    children = settles(lambda: shell_processes(shell), "a second shell process")
    try:
        assert len(children) == 1
        cmdline = Path(f"/proc/{children[0]}/cmdline").read_bytes().split(b"\0")[:-1]
        assert cmdline == [os.path.realpath(shell.argv[0]).encode(), normalised.encode()]
        # It is a whole shell: its own window opens on that address.
        platform.wait_agent(href_prefix=normalised.split("#")[0], top=True, timeout=30)
        assert shell.alive
    finally:
        for pid in children:
            os.kill(pid, signal.SIGKILL)


# -- core queries -----------------------------------------------------------------------------


def test_window_queries_agree_with_the_window_manager(shell, platform):
    w = open_further(shell, platform, label="virel-battle-q", width=700, height=500,
                     title="Queries")
    settles(lambda: w.window.inner_size == (700, 500) and w.window.active, "the window settled")
    g, (left, right, top, bottom) = w.window.geometry, w.window.frame_extents
    screen_w, screen_h = screen_size()
    monitor = {"name": w.invoke("plugin:window|primary_monitor")["ok"]["name"],
               "position": {"x": 0, "y": 0}, "size": {"width": screen_w, "height": screen_h}}

    def q(command, args=None):
        return w.invoke(f"plugin:window|{command}", args)["ok"]

    assert q("inner_position") == {"x": g.x, "y": g.y}
    assert q("inner_size") == {"width": 700, "height": 500}
    assert q("outer_position") == {"x": g.x - left, "y": g.y - top}
    assert q("outer_size") == {"width": 700 + left + right, "height": 500 + top + bottom}
    assert q("scale_factor") == 1
    assert q("title") == "Queries"
    assert q("theme") == "light"  # the sandbox has no desktop portal
    assert q("is_focused") is True and q("is_visible") is True
    assert q("is_resizable") is True and q("is_maximizable") is True
    assert q("is_minimizable") is True and q("is_closable") is True and q("is_enabled") is True
    assert q("is_minimized") is False and q("is_always_on_top") is False
    assert q("activity_name") is None and q("scene_identifier") is None
    for found in (q("current_monitor"), q("primary_monitor"), *q("available_monitors"),
                  q("monitor_from_point", {"x": screen_w - 1, "y": 0})):
        assert {k: found[k] for k in monitor} == monitor
        assert found["scaleFactor"] == 1
        assert found["workArea"]["size"]["width"] <= screen_w
    assert len(q("available_monitors")) == 1
    assert q("monitor_from_point", {"x": screen_w, "y": 10}) is None
    run(["xdotool", "mousemove", "123", "456"])
    settles(lambda: q("cursor_position") == {"x": 123, "y": 456}, "the pointer where it was put")
    assert q("get_all_windows") == ["main", "virel-battle-q"]
    # Another window by its label.
    main = shell.main_window()
    assert q("title", {"label": "main"}) == main.title
    assert q("is_maximized", {"label": "main"}) is main.maximized
    assert w.invoke("plugin:window|title", {"label": "nope"}) == {
        "error": "window `nope` not found"}
    assert w.invoke("plugin:window|monitor_from_point", {"x": 1}) == {
        "error": "invalid args `y` for command `plugin:window|monitor_from_point`: "
                 "command plugin:window|monitor_from_point missing required key y"}

    assert q("internal_toggle_maximize") is None
    settles(lambda: w.window.maximized, "maximized by the toggle")
    assert q("internal_toggle_maximize") is None
    settles(lambda: not w.window.maximized, "unmaximized by the toggle")


def test_webview_queries(shell, platform):
    w = open_further(shell, platform, label="private-v", width=640, height=480)
    settles(lambda: w.window.inner_size == (640, 480), "the window settled")

    def q(command, args=None):
        return w.invoke(f"plugin:webview|{command}", args)

    assert q("get_all_webviews") == {"ok": [{"label": "main", "windowLabel": "main"},
                                            {"label": "private-v", "windowLabel": "private-v"}]}
    assert q("webview_position") == {"ok": {"x": 0, "y": 0}}
    settles(lambda: q("webview_size") == {"ok": {"width": 640, "height": 480}}, "web view size")
    assert q("webview_size", {"label": "nope"}) == {"error": "webview `nope` not found"}
    # The inspector opens in a window of its own and closes again.
    before = len(shell.windows())
    assert q("internal_toggle_devtools") == {"ok": None}
    settles(lambda: len(shell.windows()) == before + 1, "the inspector window", timeout=20)
    assert q("internal_toggle_devtools") == {"ok": None}
    settles(lambda: len(shell.windows()) == before, "the inspector closed", timeout=20)


def test_app_and_path_queries(shell, platform):
    def q(command, args=None):
        return from_main(platform, command, args)

    assert q("plugin:app|name") == {"ok": "Virel-mapquill"}
    assert q("plugin:app|supports_multiple_windows") == {"ok": True}
    for command in ("version", "identifier", "layer_version"):
        reply = q(f"plugin:app|{command}")
        assert isinstance(reply.get("ok"), str) and reply["ok"], command
    assert q("plugin:path|join", {"paths": ["/a", "b", "../c"]}) == {"ok": "/a/c"}
    assert q("plugin:path|basename", {"path": "/x/map.json", "ext": ".json"}) == {"ok": "map"}
    assert q("plugin:path|resolve", {"paths": ["/tmp", "a"]}) == {"ok": "/tmp/a"}
    home = q("plugin:path|resolve_directory", {"directory": "home", "path": "maps"})["ok"]
    assert home.endswith("/home/maps")
    assert q("plugin:path|resolve_directory", {"directory": "nowhere"}) == {
        "error": "unknown base directory `nowhere`"}
    assert q("plugin:path|join", {"paths": "/a"}) == {
        "error": "invalid args `paths` for command `plugin:path|join`: "
                 'invalid type: "/a", expected a sequence'}


# A desktop portal on the sandbox's session bus that answers the colour-scheme setting with
# argv[1]; with argv[2] "read-only" it has only the older Read method.
FAKE_PORTAL = r'''
import sys
from gi.repository import Gio, GLib

scheme, only_read = int(sys.argv[1]), sys.argv[2] == "read-only"
methods = "" if only_read else """
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>"""
xml = f"""<node><interface name="org.freedesktop.portal.Settings">{methods}
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method></interface></node>"""

def call(conn, sender, path, iface, method, params, invocation):
    namespace, key = params.unpack()
    if (namespace, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such key")
        return
    value = GLib.Variant("u", scheme)
    if method == "Read":
        value = GLib.Variant("v", value)
    invocation.return_value(GLib.Variant("(v)", (value,)))

def acquired(conn, name):
    print("ready", flush=True)

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
bus.register_object("/org/freedesktop/portal/desktop", info, call, None, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                               Gio.BusNameOwnerFlags.NONE, acquired, None)
GLib.MainLoop().run()
'''


@pytest.mark.parametrize("scheme, methods, theme", [
    (1, "both", "dark"),
    (2, "both", "light"),
    (0, "both", "light"),
    (1, "read-only", "dark"),
])
def test_theme_follows_the_desktop_portal(shell, platform, start_program, scheme, methods,
                                          theme):
    portal = start_program(["/usr/bin/python3", "-c", FAKE_PORTAL, str(scheme), methods],
                           name="portal")
    portal.wait_output("^ready$", stream="stdout")
    assert from_main(platform, "plugin:window|theme") == {"ok": theme}
