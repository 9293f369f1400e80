"""The core image, resources and menu commands, called from the panel page: menus read back,
popped up and used with xdotool under openbox, menu bars seen from the page and on screen,
images round-tripped and decoded from files the page cannot read itself."""

from __future__ import annotations

import json
import struct
import time
import zlib
from pathlib import Path

import pytest

from harness import BUILT_IN_START, run, screenshot, wait_until

EVENTS_JS = """
  if (!window.__menuEvents) {
    window.__menuEvents = [];
    await window.__VIREL_SHELL__.event.listen("menu-event",
                                              (e) => window.__menuEvents.push(e.payload));
  }
  return null"""


@pytest.fixture
def shell(start_shell, platform):
    started = start_shell()
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    started.main_window(timeout=30)
    platform.run_js(EVENTS_JS, href_prefix=BUILT_IN_START, top=True)
    return started


def call(platform, command, args=None):
    return platform.invoke(command, args, href_prefix=BUILT_IN_START, top=True)


def ok(platform, command, args=None):
    reply = call(platform, command, args)
    assert "ok" in reply, f"{command} {args}: {reply}"
    return reply["ok"]


def menu(platform, command, args=None):
    return ok(platform, f"plugin:menu|{command}", args)


def page_js(platform, script):
    return platform.run_js(script, href_prefix=BUILT_IN_START, top=True)


def menu_events(platform) -> list[dict]:
    return page_js(platform, "return window.__menuEvents")


def wait_event(platform, item_id: int, count: int = 1) -> None:
    wait_until(lambda: [e for e in menu_events(platform) if e == {"id": item_id}][count - 1:],
               10, f"menu-event {count} for item {item_id}", interval=0.1)


def xdotool(*args: str) -> None:
    run(["xdotool", *args])


def hold_click(x: int, y: int) -> None:
    """A click on a plain item of a menu bar. GTK keeps the bar open after a quick click, to
    be browsed; a press held past that half second activates the item on release."""
    xdotool("mousemove", str(x), str(y))
    xdotool("mousedown", "1")
    time.sleep(0.7)
    xdotool("mouseup", "1")


def click_in_bar(platform, window, x: int) -> None:
    """Activates the bar entry at x, with the window in front."""
    window.activate()
    wait_until(lambda: window.active, 10, "the window active")
    bar = ok(platform, "plugin:webview|webview_position")["y"]
    g = window.geometry
    hold_click(g.x + x, g.y + bar // 2)


def build_menu(platform) -> dict:
    """A menu: Open (Ctrl+O), a checked-off check item, a separator, and a submenu More with
    Deep inside."""
    ids = {
        "open": menu(platform, "new", {"kind": "item", "text": "Open",
                                       "accelerator": "Ctrl+O"}),
        "check": menu(platform, "new", {"kind": "check", "text": "Grid"}),
        "sep": menu(platform, "new", {"kind": "separator"}),
        "deep": menu(platform, "new", {"kind": "item", "text": "Deep"}),
    }
    ids["more"] = menu(platform, "new", {"kind": "submenu", "text": "More",
                                         "items": [ids["deep"]]})
    ids["menu"] = menu(platform, "new", {"kind": "menu"})
    menu(platform, "append", {"rid": ids["menu"], "items": [ids["open"], ids["check"],
                                                            ids["sep"]]})
    menu(platform, "insert", {"rid": ids["menu"], "items": ids["more"], "position": 3})
    return ids


# -- menus read back --------------------------------------------------------------------------


def test_a_menu_with_a_check_item_and_a_submenu_reads_back(shell, platform):
    ids = build_menu(platform)
    assert menu(platform, "items", {"rid": ids["menu"]}) == [
        {"id": ids["open"], "kind": "item"}, {"id": ids["check"], "kind": "check"},
        {"id": ids["sep"], "kind": "separator"}, {"id": ids["more"], "kind": "submenu"}]
    assert menu(platform, "get", {"rid": ids["menu"], "id": ids["deep"]}) == {
        "id": ids["deep"], "kind": "item"}
    assert menu(platform, "get", {"rid": ids["more"], "id": ids["open"]}) is None
    assert menu(platform, "text", {"rid": ids["more"]}) == "More"
    assert menu(platform, "is_checked", {"rid": ids["check"]}) is False
    assert menu(platform, "is_enabled", {"rid": ids["open"]}) is True

    menu(platform, "set_text", {"rid": ids["open"], "text": "Öffnen…"})
    menu(platform, "set_checked", {"rid": ids["check"], "checked": True})
    menu(platform, "set_enabled", {"rid": ids["deep"], "enabled": False})
    assert menu(platform, "text", {"rid": ids["open"]}) == "Öffnen…"
    assert menu(platform, "is_checked", {"rid": ids["check"]}) is True
    assert menu(platform, "is_enabled", {"rid": ids["deep"]}) is False

    menu(platform, "prepend", {"rid": ids["menu"], "items": [ids["deep"]]})
    assert menu(platform, "remove_at", {"rid": ids["menu"], "position": 0}) == ids["deep"]
    menu(platform, "remove", {"rid": ids["menu"], "item": ids["sep"]})
    assert [i["id"] for i in menu(platform, "items", {"rid": ids["menu"]})] == [
        ids["open"], ids["check"], ids["more"]]


def test_the_default_menu_has_file_edit_and_window(shell, platform):
    root = menu(platform, "create_default")
    subs = menu(platform, "items", {"rid": root})
    assert [menu(platform, "text", {"rid": s["id"]}) for s in subs] == ["File", "Edit", "Window"]
    edit = [i for i in menu(platform, "items", {"rid": subs[1]["id"]})
            if i["kind"] == "predefined"]
    assert [menu(platform, "text", {"rid": i["id"]}) for i in edit] == [
        "Undo", "Redo", "Cut", "Copy", "Paste", "Select All"]


def invalid(command: str, key: str, reason: str) -> str:
    return f"invalid args `{key}` for command `plugin:menu|{command}`: {reason}"


@pytest.mark.parametrize("command, args, error", [
    ("new", {"kind": "button"}, invalid(
        "new", "kind", "unknown kind `button`: menu, submenu, item, check, icon or separator")),
    ("new", {"kind": "predefined"}, invalid(
        "new", "kind", "unknown kind `predefined`: menu, submenu, item, check, icon or separator")),
    ("new", {}, invalid("new", "kind", "command plugin:menu|new missing required key kind")),
    ("new", {"kind": "item", "checked": True},
     invalid("new", "checked", "only check items take `checked`")),
    ("new", {"kind": "menu", "text": "x"}, invalid("new", "text",
                                                   "only items and submenus take `text`")),
    ("new", {"kind": "item", "items": []}, invalid("new", "items",
                                                   "only menus and submenus take `items`")),
    ("new", {"kind": "check", "checked": "yes"},
     invalid("new", "checked", 'invalid type: string "yes", expected a boolean')),
    ("new", {"kind": "item", "accelerator": "Ctrl+Hyper+K"},
     "invalid accelerator `Ctrl+Hyper+K`: unknown modifier `Hyper`"),
    ("new", {"kind": "item", "accelerator": "Ctrl+"}, "invalid accelerator `Ctrl+`: no key"),
    ("new", {"kind": "item", "accelerator": "Ctrl+Boom"},
     "invalid accelerator `Ctrl+Boom`: unknown key `Boom`"),
    ("new", {"kind": "icon", "icon": 999999}, "resource id 999999 is unknown or closed"),
    ("items", {"rid": -1}, invalid("items", "rid", "invalid type: integer `-1`, expected a "
                                   "resource id")),
    ("items", {"rid": 1.5}, invalid("items", "rid", "invalid type: floating point `1.5`, expected a "
                                    "resource id")),
    ("items", {}, invalid("items", "rid", "command plugin:menu|items missing required key rid")),
    ("text", {"rid": 999999}, "resource id 999999 is unknown or closed"),
    ("set_as_help_menu_for_nsapp", {},
     "plugin:menu|set_as_help_menu_for_nsapp is not supported on this platform"),
    ("set_as_windows_menu_for_nsapp", {"rid": 1},
     "plugin:menu|set_as_windows_menu_for_nsapp is not supported on this platform"),
])
def test_malformed_arguments_and_unknown_ids_are_named(shell, platform, command, args, error):
    assert call(platform, f"plugin:menu|{command}", args) == {"error": error}


def test_a_popup_needs_items_and_a_whole_position(shell, platform):
    empty = menu(platform, "new", {"kind": "menu"})
    assert call(platform, "plugin:menu|popup", {"rid": empty}) == {
        "error": f"menu {empty} has no items to show"}
    ids = build_menu(platform)
    assert call(platform, "plugin:menu|popup", {"rid": ids["menu"], "x": 5}) == {
        "error": invalid("popup", "y", "a position needs both `x` and `y`")}
    assert call(platform, "plugin:menu|popup", {"rid": ids["menu"], "x": 5, "y": 1e300}) == {
        "error": invalid("popup", "y", "the position is out of range")}


def test_wrong_kinds_and_impossible_nesting_are_refused(shell, platform):
    ids = build_menu(platform)
    image = ok(platform, "plugin:image|new", {"rgba": [0] * 4, "width": 1, "height": 1})
    rid = lambda k: str(ids[k])  # noqa: E731
    for command, args, error in [
        ("items", {"rid": ids["open"]}, f"resource id {rid('open')} is a menu item, not a menu "
         "or submenu"),
        ("items", {"rid": image}, f"resource id {image} is an image, not a menu or menu item"),
        ("is_checked", {"rid": ids["open"]}, f"resource id {rid('open')} is a menu item, not a "
         "check item"),
        ("text", {"rid": ids["menu"]}, f"resource id {rid('menu')} is a menu, not an item or "
         "submenu"),
        ("set_icon", {"rid": ids["open"], "icon": image}, f"resource id {rid('open')} is a menu "
         "item, not an icon item"),
        ("append", {"rid": ids["more"], "items": [ids["menu"]]}, f"resource id {rid('menu')} is "
         "a menu, which is never inside another; use a submenu"),
        ("append", {"rid": ids["more"], "items": [ids["more"]]}, f"resource id {rid('more')} "
         "holds this menu, so it cannot go inside it"),
        ("append", {"rid": ids["menu"], "items": [ids["open"]]}, f"resource id {rid('open')} is "
         "in this menu already"),
        ("insert", {"rid": ids["menu"], "items": [ids["deep"]], "position": 5},
         "position 5 is past the end of 4 items"),
        ("remove", {"rid": ids["more"], "item": ids["open"]}, f"resource id {rid('open')} is not "
         f"in menu {rid('more')}"),
        ("remove_at", {"rid": ids["more"], "position": 1}, "no item at position 1 of 1"),
    ]:
        assert call(platform, f"plugin:menu|{command}", args) == {"error": error}, command
    # A submenu cannot take a menu that holds it, at any depth.
    outer = menu(platform, "new", {"kind": "submenu", "text": "Outer", "items": [ids["more"]]})
    assert call(platform, "plugin:menu|append", {"rid": ids["more"], "items": outer}) == {
        "error": f"resource id {outer} holds this menu, so it cannot go inside it"}
    # Nothing of a refused list went in.
    assert len(menu(platform, "items", {"rid": ids["menu"]})) == 4


def test_menus_nest_at_most_sixteen_levels(shell, platform):
    # A chain of submenus, each inside the one made before it, under a menu.
    got = page_js(platform, """
      const inv = (cmd, args) => window.__VIREL_SHELL__.core.invoke(cmd, args);
      let outer = await inv("plugin:menu|new", {kind: "menu"});
      const root = outer;
      for (let level = 1; ; level++) {
        const sub = await inv("plugin:menu|new", {kind: "submenu", text: String(level)});
        try {
          await inv("plugin:menu|append", {rid: outer, items: sub});
        } catch (e) {
          return {level, sub, error: String(e)};
        }
        outer = sub;
      }""")
    assert got["level"] == 17
    assert got["error"] == f"resource id {got['sub']} would nest menus more than 16 levels deep"


# -- popups -----------------------------------------------------------------------------------


def test_a_popup_at_a_position_is_used_with_the_keyboard(shell, platform):
    ids = build_menu(platform)
    main = shell.main_window()
    main.activate()
    wait_until(lambda: main.active, 10, "the main window active")
    menu(platform, "popup", {"rid": ids["menu"], "x": 40, "y": 40})
    xdotool("key", "--delay", "80", "Down", "Down", "Return")  # the check item
    wait_event(platform, ids["check"])
    assert menu(platform, "is_checked", {"rid": ids["check"]}) is True

    menu(platform, "popup", {"rid": ids["menu"], "x": 40, "y": 40})
    xdotool("key", "--delay", "80", "Down", "Return")
    wait_event(platform, ids["open"])
    assert menu(platform, "is_checked", {"rid": ids["check"]}) is True  # untouched
    assert len(menu_events(platform)) == 2


def test_a_popup_at_the_pointer_is_used_with_the_mouse(shell, platform):
    ids = build_menu(platform)
    main = shell.main_window()
    g = main.geometry
    xdotool("mousemove", str(g.x + 200), str(g.y + 150))
    menu(platform, "popup", {"rid": ids["menu"]})
    # The first item is just below and right of where the menu opened.
    xdotool("mousemove", str(g.x + 230), str(g.y + 162))
    xdotool("click", "1")
    wait_event(platform, ids["open"])


def test_a_disabled_item_sends_nothing(shell, platform):
    ids = build_menu(platform)
    menu(platform, "set_enabled", {"rid": ids["open"], "enabled": False})
    shell.main_window().activate()
    menu(platform, "popup", {"rid": ids["menu"], "x": 40, "y": 40})
    # Keyboard navigation skips the disabled item: Down lands on the check item.
    xdotool("key", "--delay", "80", "Down", "Return")
    wait_event(platform, ids["check"])
    assert {"id": ids["open"]} not in menu_events(platform)


# -- menu bars --------------------------------------------------------------------------------

MAGENTA = (255, 0, 255)


def read_png_rows(path: Path) -> list[bytes]:
    """Rows of RGB bytes of a PNG that harness.screenshot wrote (8-bit RGB, no filters)."""
    data, pos, idat, width = path.read_bytes(), 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width = struct.unpack(">I", body[:4])[0]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride = zlib.decompress(idat), 1 + width * 3
    return [raw[i + 1:i + stride] for i in range(0, len(raw), stride)]


def magenta_row(row: bytes, x0: int, x1: int) -> bool:
    return all(tuple(row[x * 3:x * 3 + 3]) == MAGENTA for x in range(x0, x1, 7))


def paint_page(platform) -> None:
    page_js(platform, """
      document.documentElement.style.background = "rgb(255, 0, 255)";
      document.body.style.background = "rgb(255, 0, 255)";
      window.__stillHere = 42;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return null""")


def test_the_window_menu_bar_sits_above_the_same_page(shell, platform, tmp_path):
    ids = build_menu(platform)
    main = shell.main_window()
    paint_page(platform)
    height_before = page_js(platform, "return window.innerHeight")
    assert ok(platform, "plugin:webview|webview_position") == {"x": 0, "y": 0}

    menu(platform, "set_as_window_menu", {"rid": ids["menu"]})
    bar = wait_until(lambda: ok(platform, "plugin:webview|webview_position")["y"], 10,
                     "the web view below a menu bar")
    assert 16 <= bar <= 60
    wait_until(lambda: page_js(platform, "return window.innerHeight") == height_before - bar, 10,
               "the page to shrink by the bar's height")
    assert page_js(platform, "return window.__stillHere") == 42  # moved, not reloaded

    def bar_on_screen():
        rows = read_png_rows(screenshot(tmp_path / "bar.png", main.id))
        width = len(rows[0]) // 3
        return (not magenta_row(rows[bar // 2], 10, width - 10)
                and magenta_row(rows[bar + 10], 10, width - 10))

    wait_until(bar_on_screen, 10, "the bar drawn above the magenta page")

    # The bar's first entry is the Open item: a click activates it.
    click_in_bar(platform, main, 20)
    wait_event(platform, ids["open"])
    # Its accelerator works while the window has the focus.
    wait_until(lambda: main.active, 10, "the main window active")
    xdotool("key", "ctrl+o")
    wait_event(platform, ids["open"], count=2)
    # A changed accelerator replaces the old one.
    menu(platform, "set_accelerator", {"rid": ids["open"], "accelerator": "Ctrl+Shift+K"})
    xdotool("key", "ctrl+o")
    xdotool("key", "ctrl+shift+k")
    wait_event(platform, ids["open"], count=3)
    assert len([e for e in menu_events(platform) if e == {"id": ids["open"]}]) == 3
    # Checking an item from the page is no activation: the bar follows, and no event comes.
    menu(platform, "set_checked", {"rid": ids["check"], "checked": True})
    menu(platform, "set_checked", {"rid": ids["check"], "checked": False})
    click_in_bar(platform, main, 20)
    wait_event(platform, ids["open"], count=4)
    assert {"id": ids["check"]} not in menu_events(platform)

    # A second menu replaces the bar; the page keeps its place below one bar.
    other = menu(platform, "create_default")
    menu(platform, "set_as_window_menu", {"rid": other})
    assert ok(platform, "plugin:webview|webview_position")["y"] == bar


def test_a_popup_position_is_in_the_web_view_below_the_bar(shell, platform):
    ids = build_menu(platform)
    menu(platform, "set_as_window_menu", {"rid": menu(platform, "create_default")})
    bar = wait_until(lambda: ok(platform, "plugin:webview|webview_position")["y"], 10, "a bar")
    main = shell.main_window()
    g = main.geometry
    menu(platform, "popup", {"rid": ids["menu"], "x": 300, "y": 200})
    # Just inside the first item; a bar's height higher would be above the menu.
    xdotool("mousemove", str(g.x + 330), str(g.y + bar + 200 + 8))
    xdotool("click", "1")
    wait_event(platform, ids["open"])


def test_items_added_later_show_in_the_bar(shell, platform):
    ids = build_menu(platform)
    root = menu(platform, "new", {"kind": "menu", "items": [ids["more"]]})
    menu(platform, "set_as_window_menu", {"rid": root})
    main = shell.main_window()
    wait_until(lambda: ok(platform, "plugin:webview|webview_position")["y"], 10, "a bar")
    late = menu(platform, "new", {"kind": "item", "text": "Late"})
    menu(platform, "prepend", {"rid": root, "items": late})
    click_in_bar(platform, main, 15)
    wait_event(platform, late)


def open_window(shell, platform, label: str) -> str:
    url = platform.add_page(f"/e2e/menu/{label}", f"<p>{label}</p>")
    count = len(shell.windows())
    assert call(platform, "virel_open_window", {"url": url, "label": label}) == {"ok": None}
    platform.wait_agent(href_prefix=url, top=True, timeout=30)
    shell.wait_windows(count + 1)
    return url


def test_the_app_menu_goes_to_every_window_also_those_opened_later(shell, platform):
    before = open_window(shell, platform, "private-before")
    root = menu(platform, "create_default")
    menu(platform, "set_as_app_menu", {"rid": root})
    after = open_window(shell, platform, "private-after")
    for url in (BUILT_IN_START, before, after):
        wait_until(lambda: platform.invoke("plugin:webview|webview_position", top=True,
                                           href_prefix=url)["ok"]["y"] > 0, 10,
                   f"a bar over {url}")


def test_predefined_items_act_on_their_window(shell, platform):
    url = open_window(shell, platform, "private-edit")
    w = [x for x in shell.windows() if x.id != shell.main_window().id][0]
    platform.run_js("""document.body.innerHTML = "<p id=t>some words to select</p>";
                       return null""", href_prefix=url, top=True)
    root = ok(platform, "plugin:menu|create_default")
    assert platform.invoke("plugin:menu|set_as_window_menu", {"rid": root}, href_prefix=url,
                           top=True) == {"ok": None}
    w.activate()
    wait_until(lambda: w.active, 10, "the window active")
    # F10 opens the bar on File; Right goes to Edit, whose last item is Select All.
    xdotool("key", "--delay", "150", "F10", "Right", "Up", "Return")
    wait_until(lambda: "some words" in platform.run_js(
        "return String(window.getSelection())", href_prefix=url, top=True), 10,
        "the page's text selected")
    assert menu_events(platform) == []  # predefined items send no event
    xdotool("key", "--delay", "150", "F10", "Down", "Return")  # File, Close Window
    wait_until(lambda: not w.exists(), 10, "the window closed")
    assert shell.main_window().exists()


def test_a_closed_menu_stays_in_its_bar(shell, platform):
    ids = build_menu(platform)
    menu(platform, "set_as_window_menu", {"rid": ids["menu"]})
    ok(platform, "plugin:resources|close", {"rid": ids["menu"]})
    assert call(platform, "plugin:menu|items", {"rid": ids["menu"]}) == {
        "error": f"resource id {ids['menu']} is unknown or closed"}
    wait_until(lambda: ok(platform, "plugin:webview|webview_position")["y"], 10, "a bar")
    click_in_bar(platform, shell.main_window(), 20)
    wait_event(platform, ids["open"])


# -- images -----------------------------------------------------------------------------------


def image(platform, command, args):
    return call(platform, f"plugin:image|{command}", args)


@pytest.mark.parametrize("width, height", [(1, 1), (3, 2), (2, 3), (64, 1)])
def test_images_round_trip_through_new_rgba_and_size(shell, platform, width, height):
    pixels = [(i * 37 + 11) % 256 for i in range(width * height * 4)]
    rid = ok(platform, "plugin:image|new", {"rgba": pixels, "width": width, "height": height})
    assert image(platform, "size", {"rid": rid}) == {"ok": {"width": width, "height": height}}
    assert image(platform, "rgba", {"rid": rid}) == {"ok": pixels}


@pytest.mark.parametrize("args, error", [
    ({"rgba": [0] * 11, "width": 1, "height": 3},
     "the image has 11 bytes, but 1 x 3 RGBA pixels need 12"),
    ({"rgba": [], "width": 0, "height": 0}, "an image needs a width and a height of at least 1"),
    ({"rgba": [0] * 4, "width": 5000, "height": 5000},
     "the image is too large: 5000 x 5000 pixels (at most 16777216)"),
    ({"rgba": [256, 0, 0, 0], "width": 1, "height": 1},
     "invalid args `rgba` for command `plugin:image|new`: item 0 is integer `256`, not a byte "
     "(0 to 255)"),
    ({"rgba": "AAAA", "width": 1, "height": 1},
     'invalid args `rgba` for command `plugin:image|new`: invalid type: string "AAAA", expected an '
     "array of bytes"),
    ({"rgba": [0] * 4, "height": 1},
     "invalid args `width` for command `plugin:image|new`: command plugin:image|new missing "
     "required key width"),
])
def test_new_refuses_what_does_not_add_up(shell, platform, args, error):
    assert image(platform, "new", args) == {"error": error}


@pytest.mark.parametrize("mime", ["image/png", "image/jpeg"])
def test_from_bytes_decodes_what_the_page_encodes(shell, platform, mime):
    # The engine encodes a canvas; the shell decodes it.
    got = page_js(platform, f"""
      const c = document.createElement("canvas");
      c.width = 32; c.height = 16;
      const g = c.getContext("2d");
      g.fillStyle = "rgb(200, 30, 40)"; g.fillRect(0, 0, 16, 16);
      g.fillStyle = "rgb(10, 220, 90)"; g.fillRect(16, 0, 16, 16);
      const bin = atob(c.toDataURL({json.dumps(mime)}, 1).split(",")[1]);
      const bytes = Array.from(bin, (ch) => ch.charCodeAt(0));
      const inv = (cmd, args) => window.__VIREL_SHELL__.core.invoke(cmd, args);
      const rid = await inv("plugin:image|from_bytes", {{bytes}});
      return {{size: await inv("plugin:image|size", {{rid}}),
               rgba: await inv("plugin:image|rgba", {{rid}})}};""")
    assert got["size"] == {"width": 32, "height": 16}
    tolerance = 0 if mime == "image/png" else 12
    px = [got["rgba"][i:i + 4] for i in range(0, len(got["rgba"]), 4)]
    assert len(px) == 32 * 16
    for i, (r, g, b, a) in enumerate(px):
        want = (10, 220, 90) if i % 32 >= 16 else (200, 30, 40)
        if mime == "image/jpeg" and 12 <= i % 32 < 20:
            continue  # JPEG smears colour across the edge
        assert max(abs(r - want[0]), abs(g - want[1]), abs(b - want[2])) <= tolerance, (i, px[i])
        assert a == 255


def test_from_bytes_refuses_other_formats(shell, platform):
    gif = list(b"GIF89a\x01\x00\x01\x00\x00\x00\x00;")
    assert image(platform, "from_bytes", {"bytes": gif}) == {
        "error": "the bytes are not a PNG or JPEG image"}
    broken_png = list(b"\x89PNG\r\n\x1a\n" + b"\x00" * 20)
    reply = image(platform, "from_bytes", {"bytes": broken_png})
    assert reply["error"].startswith("the PNG image does not decode: ")


def png_bytes(width: int, height: int, rgb=(1, 2, 3), rows: int | None = None) -> bytes:
    """An 8-bit RGB PNG of one colour; with `rows`, only that many rows of pixels follow."""
    def chunk(kind: bytes, body: bytes) -> bytes:
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    pixels = b"".join(b"\0" + bytes(rgb) * width for _ in range(height if rows is None else rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                              0, 0, 0))
            + chunk(b"IDAT", zlib.compress(pixels)) + chunk(b"IEND", b""))


def test_from_path_decodes_a_file_and_names_each_problem(shell, platform, tmp_path):
    good = tmp_path / "good.png"
    good.write_bytes(png_bytes(4, 2, (9, 8, 7)))
    text = tmp_path / "notes.txt"
    text.write_text("not an image\n")
    locked = tmp_path / "locked.png"
    locked.write_bytes(png_bytes(1, 1))
    locked.chmod(0)
    fifo = tmp_path / "pipe.png"
    run(["mkfifo", str(fifo)])
    huge = tmp_path / "huge.png"
    huge.write_bytes(png_bytes(20000, 20000, rows=1))  # small file, huge image

    rid = ok(platform, "plugin:image|from_path", {"path": str(good)})
    assert image(platform, "size", {"rid": rid}) == {"ok": {"width": 4, "height": 2}}
    assert image(platform, "rgba", {"rid": rid}) == {"ok": [9, 8, 7, 255] * 8}

    for path, problem in [
        (tmp_path / "missing.png", "No such file or directory (os error 2)"),
        (text, "the bytes are not a PNG or JPEG image"),
        (tmp_path, "it is a directory"),
        (fifo, "it is not a regular file"),
        (huge, "the image is too large: 20000 x 20000 pixels (at most 16777216)"),
        (locked, "Permission denied (os error 13)"),
        ("relative/good.png", "the path is not absolute"),
    ]:
        if path == locked and run(["id", "-u"]).stdout.strip() == "0":
            continue  # root reads it anyway
        assert image(platform, "from_path", {"path": str(path)}) == {
            "error": f"image file `{path}`: {problem}"}, path
    assert shell.alive


def test_an_icon_item_takes_an_image(shell, platform):
    red = ok(platform, "plugin:image|new", {"rgba": [255, 0, 0, 255] * 4, "width": 2,
                                            "height": 2})
    icon = menu(platform, "new", {"kind": "icon", "text": "Red", "icon": red})
    root = menu(platform, "new", {"kind": "menu", "items": [icon]})
    menu(platform, "set_icon", {"rid": icon, "icon": None})
    menu(platform, "set_icon", {"rid": icon, "icon": red})
    shell.main_window().activate()
    menu(platform, "popup", {"rid": root, "x": 10, "y": 10})
    xdotool("key", "--delay", "80", "Down", "Return")
    wait_event(platform, icon)


# -- resources --------------------------------------------------------------------------------


def test_close_releases_an_id_for_good(shell, platform):
    rid = ok(platform, "plugin:image|new", {"rgba": [1, 2, 3, 4], "width": 1, "height": 1})
    item = menu(platform, "new", {"kind": "item", "text": "x"})
    assert item > rid
    assert call(platform, "plugin:resources|close", {"rid": rid}) == {"ok": None}
    gone = f"resource id {rid} is unknown or closed"
    assert image(platform, "size", {"rid": rid}) == {"error": gone}
    assert image(platform, "rgba", {"rid": rid}) == {"error": gone}
    assert call(platform, "plugin:resources|close", {"rid": rid}) == {"error": gone}
    assert call(platform, "plugin:menu|new", {"kind": "icon", "icon": rid}) == {"error": gone}
    # Ids are never given twice.
    again = ok(platform, "plugin:image|new", {"rgba": [1, 2, 3, 4], "width": 1, "height": 1})
    assert again > item


def test_a_closed_item_stays_in_its_menu_without_an_id(shell, platform):
    ids = build_menu(platform)
    ok(platform, "plugin:resources|close", {"rid": ids["check"]})
    assert {"id": ids["check"], "kind": "check"} in menu(platform, "items", {"rid": ids["menu"]})
    assert call(platform, "plugin:menu|is_checked", {"rid": ids["check"]}) == {
        "error": f"resource id {ids['check']} is unknown or closed"}
    assert menu(platform, "remove_at", {"rid": ids["menu"], "position": 1}) is None


def test_the_tray_set_is_not_registered(shell, platform):
    assert call(platform, "plugin:tray|new", {}) == {"error": "Command plugin:tray|new not found"}
