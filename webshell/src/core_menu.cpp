// The menu plugin: menus that pages build, shown as popups and as window menu bars.
//
// Menus, submenus and items are resources: `new` gives an id, `resources|close` lets it go.
// Activating an item sends the event "menu-event" with the payload {"id": ID} to every page
// that listens; check items have toggled by then. Predefined items (from `create_default`)
// act on the window they are activated in and send no event.
//
// Kinds: "menu" (a root: popup or menu bar), "submenu", "item", "check", "icon" (an item
// with an image), "separator", "predefined". A menu is never inside another one, and no
// submenu inside itself. `rid` is the id a command acts on; ITEMS is an id or an array of ids
// of anything but a menu; positions count from 0.
//
// | command                       | arguments                                | reply          |
// |-------------------------------|------------------------------------------|----------------|
// | new                           | kind; text?; enabled? (true); checked?   | id             |
// |                               | (check); accelerator? (items); icon?     |                |
// |                               | (icon: an image id); items? (menus)      |                |
// | create_default                | none                                     | id of a menu:  |
// |                               |                                          | File, Edit,    |
// |                               |                                          | Window         |
// | append, prepend               | rid (menu or submenu); items             | null           |
// | insert                        | rid; items; position (0 to the count)    | null           |
// | remove                        | rid; item                                | null           |
// | remove_at                     | rid; position                            | the item's id, |
// |                               |                                          | null if closed |
// | items                         | rid                                      | [{id, kind}]   |
// | get                           | rid; id: looked for at any depth         | {id, kind} or  |
// |                               |                                          | null           |
// | text, is_enabled              | rid (not a menu or separator)            | text, boolean  |
// | set_text                      | rid; text                                | null           |
// | set_enabled                   | rid; enabled                             | null           |
// | is_checked, set_checked       | rid (a check item); checked (to set)     | boolean, null  |
// | set_accelerator               | rid (item, check, icon or predefined);   | null           |
// |                               | accelerator: "Ctrl+Shift+S", or null     |                |
// | set_icon                      | rid (an icon item); icon: image id, null | null           |
// | popup                         | rid (menu or submenu, not empty); x?, y? | null           |
// |                               | in the calling web view's CSS pixels;    |                |
// |                               | without them, at the pointer             |                |
// | set_as_window_menu            | rid (menu or submenu)                    | null           |
// | set_as_app_menu               | rid (menu or submenu): every window, and | null           |
// |                               | those opened later                       |                |
// | set_as_help_menu_for_nsapp,   | any                                      | "not supported |
// | set_as_windows_menu_for_nsapp |                                          | on this        |
// |                               |                                          | platform"      |
//
// A menu bar sits above the web view; the web view itself is kept and moved into a box.
// Accelerators act while their item is in a window's menu bar; popups only show them.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "app_impl.h"
#include "command_table.h"
#include "core_plugin_tables.h"
#include "menu_bar.h"
#include "menu_model.h"
#include "resource_args.h"
#include "window_impl.h"

namespace webshell {

namespace {

constexpr const char* kEventName = "menu-event";
constexpr const char* kRootKey = "webshell-menu-root";  // shared_ptr<MenuEntry>, owned

using EntryPtr = std::shared_ptr<MenuEntry>;

ResourceTable& table(const PageCommandCall& call) { return call.app.impl()->resources; }

void run_action(AppHandle::Impl& app, GtkWindow* window, MenuAction action) {
  WebKitWebView* webview = nullptr;
  {
    std::lock_guard lock(app.windows_mutex);
    for (const auto& [label, w] : app.windows) {
      if (w->window == window) webview = w->webview;
    }
  }
  static constexpr std::pair<MenuAction, const char*> editing[] = {
      {MenuAction::Undo, WEBKIT_EDITING_COMMAND_UNDO},
      {MenuAction::Redo, WEBKIT_EDITING_COMMAND_REDO},
      {MenuAction::Cut, WEBKIT_EDITING_COMMAND_CUT},
      {MenuAction::Copy, WEBKIT_EDITING_COMMAND_COPY},
      {MenuAction::Paste, WEBKIT_EDITING_COMMAND_PASTE},
      {MenuAction::SelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL},
  };
  switch (action) {
    case MenuAction::CloseWindow:
      gtk_window_close(window);
      return;
    case MenuAction::Minimize:
      gtk_window_iconify(window);
      return;
    default:
      for (const auto& [a, command] : editing) {
        if (a == action && webview) webkit_web_view_execute_editing_command(webview, command);
      }
  }
}

std::shared_ptr<MenuViews> views_for(const PageCommandCall& call) {
  auto views = std::make_shared<MenuViews>();
  std::weak_ptr<AppHandle::Impl> weak = call.app.impl();
  views->on_activate = [weak](const MenuEntry& entry) {
    if (auto app = weak.lock()) {
      (void)app->handle().emit(kEventName, Json{{"id", entry.id}}.dump());
    }
  };
  views->on_action = [weak](GtkWindow* window, MenuAction action) {
    if (auto app = weak.lock()) run_action(*app, window, action);
  };
  return views;
}

Result<EntryPtr> entry_arg(const PageCommandCall& call, std::string_view key) {
  auto id = require_id(call, key);
  if (!id) return std::unexpected(id.error());
  return table(call).get_as<MenuEntry>(*id, "a menu or menu item");
}

// The entry under `key` when `fits` its kind; `wanted` names the kinds that do.
template <class Fits>
Result<EntryPtr> entry_arg(const PageCommandCall& call, std::string_view key, Fits fits,
                           std::string_view wanted) {
  auto entry = entry_arg(call, key);
  if (!entry) return entry;
  if (!fits((*entry)->kind)) {
    return std::unexpected(ResourceTable::wrong_kind((*entry)->id, **entry, wanted));
  }
  return entry;
}

Result<EntryPtr> menu_arg(const PageCommandCall& call) {
  return entry_arg(call, "rid", holds_items, "a menu or submenu");
}

Result<EntryPtr> labelled_arg(const PageCommandCall& call) {
  return entry_arg(call, "rid", has_text, "an item or submenu");
}

bool takes_accelerator(MenuKind k) {
  return k == MenuKind::Item || k == MenuKind::Check || k == MenuKind::Icon ||
         k == MenuKind::Predefined;
}

Json describe(const MenuEntry& entry) {
  return Json{{"id", entry.id}, {"kind", menu_kind_word(entry.kind)}};
}

// The entries of `ids`, checked to go into `menu`.
Result<std::vector<EntryPtr>> children_for(const PageCommandCall& call, const MenuEntry& menu,
                                           const std::vector<ResourceId>& ids) {
  const int levels = levels_above(menu) + 1;
  std::vector<EntryPtr> children;
  for (ResourceId id : ids) {
    auto child = table(call).get_as<MenuEntry>(id, "a menu item");
    if (!child) return std::unexpected(child.error());
    const std::string name = "resource id " + std::to_string(id);
    if ((*child)->kind == MenuKind::Menu) {
      return std::unexpected(name + " is a menu, which is never inside another; use a submenu");
    }
    if (contains_entry(**child, menu)) {
      return std::unexpected(name + " holds this menu, so it cannot go inside it");
    }
    if (levels + levels_below(**child) > kMaxMenuLevels) {
      return std::unexpected(name + " would nest menus more than " +
                             std::to_string(kMaxMenuLevels) + " levels deep");
    }
    if (std::ranges::find(menu.children, *child) != menu.children.end() ||
        std::ranges::find(children, *child) != children.end()) {
      return std::unexpected(name + " is in this menu already");
    }
    children.push_back(std::move(*child));
  }
  return children;
}

enum class Place { End, Start, Given };

CommandReply add_children(const PageCommandCall& call, Place place) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  auto ids = require_ids(call, "items");
  if (!ids) return std::unexpected(ids.error());
  auto& kids = (*menu)->children;
  std::size_t position = place == Place::Start ? 0 : kids.size();
  if (place == Place::Given) {
    auto wanted = require_count(call, "position");
    if (!wanted) return std::unexpected(wanted.error());
    if (*wanted > kids.size()) {
      return std::unexpected("position " + std::to_string(*wanted) + " is past the end of " +
                             std::to_string(kids.size()) + " items");
    }
    position = static_cast<std::size_t>(*wanted);
  }
  auto children = children_for(call, **menu, *ids);
  if (!children) return std::unexpected(children.error());
  insert_children(*menu, position, *children);
  return Json(nullptr);
}

CommandReply append(const PageCommandCall& call) { return add_children(call, Place::End); }
CommandReply prepend(const PageCommandCall& call) { return add_children(call, Place::Start); }
CommandReply insert(const PageCommandCall& call) { return add_children(call, Place::Given); }

Result<Accelerator> accelerator_arg(const PageCommandCall& call) {
  auto text = require_string(call, "accelerator");
  if (!text) return std::unexpected(text.error());
  return parse_accelerator(*text);
}

// `new`'s options, each for the kinds that have it.
Result<> read_options(const PageCommandCall& call, const EntryPtr& made) {
  MenuEntry& entry = *made;
  auto only = [&call](std::string_view key, std::string_view who) {
    return std::unexpected(invalid_args(
        call.command, key, "only " + std::string(who) + " take `" + std::string(key) + "`"));
  };
  auto text = optional_string(call, "text");
  if (!text) return std::unexpected(text.error());
  if (*text && !has_text(entry.kind)) return only("text", "items and submenus");
  entry.text = text->value_or("");
  auto enabled = optional_bool(call, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  if (*enabled && !has_text(entry.kind)) return only("enabled", "items and submenus");
  entry.enabled = enabled->value_or(true);
  auto checked = optional_bool(call, "checked");
  if (!checked) return std::unexpected(checked.error());
  if (*checked && entry.kind != MenuKind::Check) return only("checked", "check items");
  entry.checked = checked->value_or(false);
  if (has_argument(call, "accelerator")) {
    if (!takes_accelerator(entry.kind)) return only("accelerator", "items");
    auto accel = accelerator_arg(call);
    if (!accel) return std::unexpected(accel.error());
    entry.accelerator = *accel;
  }
  auto icon = optional_id(call, "icon");
  if (!icon) return std::unexpected(icon.error());
  if (*icon) {
    if (entry.kind != MenuKind::Icon) return only("icon", "icon items");
    auto image = table(call).get_as<ImageResource>(**icon, "an image");
    if (!image) return std::unexpected(image.error());
    entry.icon = std::move(*image);
  }
  if (has_argument(call, "items")) {
    if (!holds_items(entry.kind)) return only("items", "menus and submenus");
    auto ids = require_ids(call, "items");
    if (!ids) return std::unexpected(ids.error());
    auto children = children_for(call, entry, *ids);
    if (!children) return std::unexpected(children.error());
    insert_children(made, 0, *children);
  }
  return {};
}

ResourceId keep(const PageCommandCall& call, const EntryPtr& entry) {
  entry->id = table(call).add(entry);
  return entry->id;
}

CommandReply new_entry(const PageCommandCall& call) {
  auto word = require_string(call, "kind");
  if (!word) return std::unexpected(word.error());
  auto kind = menu_kind_of_word(*word);
  if (!kind || *kind == MenuKind::Predefined) {
    return std::unexpected(invalid_args(
        call.command, "kind",
        "unknown kind `" + *word + "`: menu, submenu, item, check, icon or separator"));
  }
  auto entry = std::make_shared<MenuEntry>(*kind);
  if (auto read = read_options(call, entry); !read) return std::unexpected(read.error());
  return Json(keep(call, entry));
}

CommandReply create_default(const PageCommandCall& call) {
  struct Item {
    const char* text;
    MenuAction action;  // None: a separator
  };
  struct Sub {
    const char* text;
    std::vector<Item> items;
  };
  const Sub subs[] = {
      {"File", {{"Close Window", MenuAction::CloseWindow}}},
      {"Edit",
       {{"Undo", MenuAction::Undo},
        {"Redo", MenuAction::Redo},
        {nullptr, MenuAction::None},
        {"Cut", MenuAction::Cut},
        {"Copy", MenuAction::Copy},
        {"Paste", MenuAction::Paste},
        {nullptr, MenuAction::None},
        {"Select All", MenuAction::SelectAll}}},
      {"Window", {{"Minimize", MenuAction::Minimize}}},
  };
  auto menu = std::make_shared<MenuEntry>(MenuKind::Menu);
  for (const auto& sub : subs) {
    auto submenu = std::make_shared<MenuEntry>(MenuKind::Submenu);
    submenu->text = sub.text;
    for (const auto& item : sub.items) {
      auto entry =
          std::make_shared<MenuEntry>(item.text ? MenuKind::Predefined : MenuKind::Separator);
      if (item.text) entry->text = item.text;
      entry->action = item.action;
      keep(call, entry);
      insert_children(submenu, submenu->children.size(), {entry});
    }
    keep(call, submenu);
    insert_children(menu, menu->children.size(), {submenu});
  }
  return Json(keep(call, menu));
}

CommandReply remove(const PageCommandCall& call) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  auto item = entry_arg(call, "item");
  if (!item) return std::unexpected(item.error());
  auto& kids = (*menu)->children;
  auto it = std::ranges::find(kids, *item);
  if (it == kids.end()) {
    return std::unexpected("resource id " + std::to_string((*item)->id) + " is not in menu " +
                           std::to_string((*menu)->id));
  }
  remove_child(*menu, static_cast<std::size_t>(it - kids.begin()));
  return Json(nullptr);
}

CommandReply remove_at(const PageCommandCall& call) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  auto position = require_count(call, "position");
  if (!position) return std::unexpected(position.error());
  auto& kids = (*menu)->children;
  if (*position >= kids.size()) {
    return std::unexpected("no item at position " + std::to_string(*position) + " of " +
                           std::to_string(kids.size()));
  }
  EntryPtr removed = remove_child(*menu, static_cast<std::size_t>(*position));
  if (!table(call).contains(removed->id)) return Json(nullptr);
  return Json(removed->id);
}

CommandReply items(const PageCommandCall& call) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  Json all = Json::array();
  for (const auto& child : (*menu)->children) all.push_back(describe(*child));
  return all;
}

const MenuEntry* find_entry(const MenuEntry& menu, ResourceId id) {
  for (const auto& child : menu.children) {
    if (child->id == id) return child.get();
    if (const MenuEntry* deeper = find_entry(*child, id)) return deeper;
  }
  return nullptr;
}

CommandReply get(const PageCommandCall& call) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  auto id = require_id(call, "id");
  if (!id) return std::unexpected(id.error());
  const MenuEntry* found = find_entry(**menu, *id);
  if (!found) return Json(nullptr);
  return describe(*found);
}

CommandReply text(const PageCommandCall& call) {
  auto entry = labelled_arg(call);
  if (!entry) return std::unexpected(entry.error());
  return Json((*entry)->text);
}

CommandReply set_text(const PageCommandCall& call) {
  auto entry = labelled_arg(call);
  if (!entry) return std::unexpected(entry.error());
  auto text = require_string(call, "text");
  if (!text) return std::unexpected(text.error());
  (*entry)->text = std::move(*text);
  refresh_entry_views(**entry);
  return Json(nullptr);
}

CommandReply is_enabled(const PageCommandCall& call) {
  auto entry = labelled_arg(call);
  if (!entry) return std::unexpected(entry.error());
  return Json((*entry)->enabled);
}

CommandReply set_enabled(const PageCommandCall& call) {
  auto entry = labelled_arg(call);
  if (!entry) return std::unexpected(entry.error());
  auto enabled = require_bool(call, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  (*entry)->enabled = *enabled;
  refresh_entry_views(**entry);
  return Json(nullptr);
}

bool is_check(MenuKind k) { return k == MenuKind::Check; }

CommandReply is_checked(const PageCommandCall& call) {
  auto entry = entry_arg(call, "rid", is_check, "a check item");
  if (!entry) return std::unexpected(entry.error());
  return Json((*entry)->checked);
}

CommandReply set_checked(const PageCommandCall& call) {
  auto entry = entry_arg(call, "rid", is_check, "a check item");
  if (!entry) return std::unexpected(entry.error());
  auto checked = require_bool(call, "checked");
  if (!checked) return std::unexpected(checked.error());
  (*entry)->checked = *checked;
  refresh_entry_views(**entry);
  return Json(nullptr);
}

CommandReply set_accelerator(const PageCommandCall& call) {
  auto entry = entry_arg(call, "rid", takes_accelerator, "an item");
  if (!entry) return std::unexpected(entry.error());
  std::optional<Accelerator> accel;
  if (has_argument(call, "accelerator")) {
    auto parsed = accelerator_arg(call);
    if (!parsed) return std::unexpected(parsed.error());
    accel = *parsed;
  }
  (*entry)->accelerator = accel;
  refresh_entry_views(**entry);
  return Json(nullptr);
}

CommandReply set_icon(const PageCommandCall& call) {
  auto entry = entry_arg(
      call, "rid", [](MenuKind k) { return k == MenuKind::Icon; }, "an icon item");
  if (!entry) return std::unexpected(entry.error());
  auto icon = optional_id(call, "icon");
  if (!icon) return std::unexpected(icon.error());
  std::shared_ptr<ImageResource> image;
  if (*icon) {
    auto found = table(call).get_as<ImageResource>(**icon, "an image");
    if (!found) return std::unexpected(found.error());
    image = std::move(*found);
  }
  (*entry)->icon = std::move(image);
  refresh_entry_views(**entry);
  return Json(nullptr);
}

// Where a popup opens, in the web view's own coordinates; none for the pointer.
Result<std::optional<std::pair<double, double>>> popup_position(const PageCommandCall& call) {
  auto x = optional_f64(call, "x");
  if (!x) return std::unexpected(x.error());
  auto y = optional_f64(call, "y");
  if (!y) return std::unexpected(y.error());
  if (!*x && !*y) return std::nullopt;
  if (!*x || !*y) {
    return std::unexpected(
        invalid_args(call.command, *x ? "y" : "x", "a position needs both `x` and `y`"));
  }
  // Far beyond any screen, and short of what an int holds once rounded.
  auto out_of_range = [](double v) { return !(std::fabs(v) <= 1e6); };
  if (out_of_range(**x) || out_of_range(**y)) {
    return std::unexpected(
        invalid_args(call.command, out_of_range(**x) ? "x" : "y", "the position is out of range"));
  }
  return std::pair{**x, **y};
}

void destroy_later(GtkWidget* menu) {
  g_object_ref(menu);
  // After the activation that closed it has run.
  post_to_main_loop([menu] {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  });
}

CommandReply popup(const PageCommandCall& call) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  if ((*menu)->children.empty()) {
    return std::unexpected("menu " + std::to_string((*menu)->id) + " has no items to show");
  }
  auto at = popup_position(call);
  if (!at) return std::unexpected(at.error());
  auto window = calling_window(call);
  if (!window) return std::unexpected(window.error());
  auto views = views_for(call);
  auto shown = window->impl()->run([&](WindowHandle::Impl& w) -> Result<> {
    GtkWidget* webview = GTK_WIDGET(w.webview);
    GdkWindow* surface = gtk_widget_get_window(webview);
    if (!surface || !gtk_widget_get_mapped(webview)) {
      return std::unexpected("window `" + w.label + "` is not shown, so no menu can open on it");
    }
    GdkRectangle rect{0, 0, 1, 1};
    if (*at) {
      rect.x = static_cast<int>(std::lround((*at)->first));
      rect.y = static_cast<int>(std::lround((*at)->second));
      if (!gtk_widget_get_has_window(webview)) {
        GtkAllocation place;
        gtk_widget_get_allocation(webview, &place);
        rect.x += place.x, rect.y += place.y;
      }
    } else {
      GdkDevice* pointer =
          gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(webview)));
      if (!pointer) return std::unexpected(std::string("there is no pointer to open a menu at"));
      gdk_window_get_device_position(surface, pointer, &rect.x, &rect.y, nullptr);
    }
    GtkWidget* popup = gtk_menu_new();
    fill_menu_shell(*menu, GTK_MENU_SHELL(popup), nullptr, views);
    // The popup keeps its menu while it is open, even when the page closes the id.
    g_object_set_data_full(G_OBJECT(popup), kRootKey, new EntryPtr(*menu),
                           [](gpointer p) { delete static_cast<EntryPtr*>(p); });
    gtk_menu_attach_to_widget(GTK_MENU(popup), webview, nullptr);
    g_signal_connect(popup, "deactivate",
                     G_CALLBACK(+[](GtkWidget* m, gpointer) { destroy_later(m); }), nullptr);
    // The page's call is no input event, so the popup gets one that names the seat's keyboard
    // and the web view's window; GTK takes its devices and time from it.
    GdkEvent* trigger = gdk_event_new(GDK_KEY_PRESS);
    trigger->key.window = GDK_WINDOW(g_object_ref(surface));
    trigger->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        trigger,
        gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(webview))));
    gtk_menu_popup_at_rect(GTK_MENU(popup), surface, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    if (!gtk_widget_get_visible(popup)) {
      gtk_widget_destroy(popup);
      return std::unexpected(std::string("the menu could not take the pointer and keyboard"));
    }
    return {};
  });
  if (!shown) return std::unexpected(shown.error());
  return Json(nullptr);
}

CommandReply set_as_window_menu(const PageCommandCall& call) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  auto window = calling_window(call);
  if (!window) return std::unexpected(window.error());
  auto views = views_for(call);
  auto shown = window->impl()->run(
      [&](WindowHandle::Impl& w) -> Result<> { return show_menu_bar(w, *menu, views); });
  if (!shown) return std::unexpected(shown.error());
  return Json(nullptr);
}

CommandReply set_as_app_menu(const PageCommandCall& call) {
  auto menu = menu_arg(call);
  if (!menu) return std::unexpected(menu.error());
  set_app_menu(*call.app.impl(), *menu, views_for(call));
  return Json(nullptr);
}

CommandReply not_supported(const PageCommandCall& call) {
  return std::unexpected(call.command + " is not supported on this platform");
}

}  // namespace

namespace {
constexpr CoreCommand commands[] = {
    {"append", ByDefault::Yes, append},
    {"create_default", ByDefault::Yes, create_default},
    {"get", ByDefault::Yes, get},
    {"insert", ByDefault::Yes, insert},
    {"is_checked", ByDefault::Yes, is_checked},
    {"is_enabled", ByDefault::Yes, is_enabled},
    {"items", ByDefault::Yes, items},
    {"new", ByDefault::Yes, new_entry},
    {"popup", ByDefault::Yes, popup},
    {"prepend", ByDefault::Yes, prepend},
    {"remove", ByDefault::Yes, remove},
    {"remove_at", ByDefault::Yes, remove_at},
    {"set_accelerator", ByDefault::Yes, set_accelerator},
    {"set_as_app_menu", ByDefault::Yes, set_as_app_menu},
    {"set_as_help_menu_for_nsapp", ByDefault::Yes, not_supported},
    {"set_as_window_menu", ByDefault::Yes, set_as_window_menu},
    {"set_as_windows_menu_for_nsapp", ByDefault::Yes, not_supported},
    {"set_checked", ByDefault::Yes, set_checked},
    {"set_enabled", ByDefault::Yes, set_enabled},
    {"set_icon", ByDefault::Yes, set_icon},
    {"set_text", ByDefault::Yes, set_text},
    {"text", ByDefault::Yes, text},
};
static_assert(sorted_and_unique(commands));
}  // namespace

std::span<const CoreCommand> menu_commands() { return commands; }

}  // namespace webshell
