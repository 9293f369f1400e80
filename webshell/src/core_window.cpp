// The window set: queries of a window, the display's monitors and pointer, the desktop theme,
// and the title bar's maximize toggle. Lengths and positions are physical pixels.
//
// Every command that concerns a window takes `label` (text, optional: the calling window when
// absent or null); an unknown label is answered "window `LABEL` not found".
//
// | command                  | arguments                       | reply                          |
// |--------------------------|---------------------------------|--------------------------------|
// | activity_name            | label                           | null (no such thing here)      |
// | scene_identifier         | label                           | null (no such thing here)      |
// | available_monitors       | none                            | [Monitor]                      |
// | current_monitor          | label                           | Monitor, or null before shown  |
// | primary_monitor          | none                            | Monitor, or null without any   |
// | monitor_from_point       | x, y: numbers, required         | Monitor, or null off-screen    |
// | cursor_position          | none                            | {x, y}                         |
// | get_all_windows          | none                            | [label], in label order        |
// | inner_position           | label                           | {x, y} of the content area     |
// | outer_position           | label                           | {x, y} of the frame            |
// | inner_size               | label                           | {width, height} of the content |
// | outer_size               | label                           | {width, height} with the frame |
// | is_always_on_top ...     | label                           | boolean, for each of:          |
// |   is_closable, is_decorated, is_enabled, is_focused, is_fullscreen, is_maximizable,        |
// |   is_maximized, is_minimizable, is_minimized, is_resizable, is_visible                     |
// | scale_factor             | label                           | number                         |
// | title                    | label                           | text                           |
// | theme                    | label                           | "light" or "dark"              |
// | internal_toggle_maximize | label                           | null                           |
//
// Monitor: {name: text or null, position: {x, y}, size: {width, height},
//           workArea: {position: {x, y}, size: {width, height}}, scaleFactor: number}.
#include <gio/gio.h>
#include <webshell/runtime.h>

#include <memory>

#include "command_table.h"
#include "core_sets.h"
#include "gobject_ptr.h"
#include "window_impl.h"

namespace webshell {

namespace {

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const std::optional<MonitorInfo>& monitor) {
  if (!monitor) return Json(nullptr);
  Json name = monitor->name ? Json(*monitor->name) : Json(nullptr);
  return Json{{"name", std::move(name)},
              {"position", position_json(monitor->position)},
              {"size", size_json(monitor->size)},
              {"workArea",
               {{"position", position_json(monitor->work_area_position)},
                {"size", size_json(monitor->work_area_size)}}},
              {"scaleFactor", monitor->scale_factor}};
}

template <class T, class ToJson>
CommandReply reply_of(const Result<T>& result, ToJson to_json) {
  if (!result) return std::unexpected(result.error());
  return to_json(*result);
}

// The window named by `label`, or the calling one.
Result<WindowHandle> target_window(const PageCommandCall& call) {
  auto label = optional_string(call, "label");
  if (!label) return std::unexpected(label.error());
  if (!*label) return calling_window(call);
  if (auto window = call.app.window(**label)) return *window;
  return std::unexpected("window `" + **label + "` not found");
}

CommandReply state_flag(const PageCommandCall& call, bool WindowState::*flag) {
  auto window = target_window(call);
  if (!window) return std::unexpected(window.error());
  return reply_of(window_state(*window), [flag](const WindowState& s) { return Json(s.*flag); });
}

// GTK offers no separate switches for these: a resizable window can be maximized, and every
// window can be minimized.
CommandReply is_maximizable(const PageCommandCall& call) {
  return state_flag(call, &WindowState::resizable);
}
CommandReply is_minimizable(const PageCommandCall& call) {
  auto window = target_window(call);
  if (!window) return std::unexpected(window.error());
  return reply_of(window_state(*window), [](const WindowState&) { return Json(true); });
}

CommandReply not_on_this_platform(const PageCommandCall& call) {
  // Mobile-only identities: a desktop window has none, and null lets a page go on.
  auto window = target_window(call);
  if (!window) return std::unexpected(window.error());
  return Json(nullptr);
}

CommandReply window_query(const PageCommandCall& call, std::string_view command) {
  auto window = target_window(call);
  if (!window) return std::unexpected(window.error());
  if (command == "inner_position") return reply_of(inner_position(*window), position_json);
  if (command == "outer_position") return reply_of(outer_position(*window), position_json);
  if (command == "inner_size") return reply_of(window->inner_size(), size_json);
  if (command == "outer_size") return reply_of(outer_size(*window), size_json);
  if (command == "current_monitor") return reply_of(current_monitor(*window), monitor_json);
  if (command == "scale_factor") {
    return reply_of(window->scale_factor(), [](double f) { return Json(f); });
  }
  if (command == "title") {
    return reply_of(window->title(), [](const std::string& t) { return Json(t); });
  }
  if (command == "internal_toggle_maximize") {
    auto state = window_state(*window);
    if (!state) return std::unexpected(state.error());
    if (!state->resizable) return Json(nullptr);
    auto toggled = state->maximized ? window->unmaximize() : window->maximize();
    if (!toggled) return std::unexpected(toggled.error());
    return Json(nullptr);
  }
  return std::unexpected("window command `" + std::string(command) + "` has no query");
}

CommandReply get_all_windows(const PageCommandCall& call) {
  Json labels = Json::array();
  for (const auto& window : call.app.windows()) labels.push_back(window.label());
  return labels;
}

CommandReply monitor_at(const PageCommandCall& call) {
  auto x = required(optional_f64(call, "x"), call, "x");
  if (!x) return std::unexpected(x.error());
  auto y = required(optional_f64(call, "y"), call, "y");
  if (!y) return std::unexpected(y.error());
  PhysicalPosition point{static_cast<int>(std::floor(*x)), static_cast<int>(std::floor(*y))};
  return reply_of(monitor_from_point(point), monitor_json);
}

CommandReply all_monitors(const PageCommandCall&) {
  return reply_of(available_monitors(), [](const std::vector<MonitorInfo>& all) {
    Json list = Json::array();
    for (const auto& monitor : all) list.push_back(monitor_json(monitor));
    return list;
  });
}

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The desktop portal's colour scheme: 1 asks for dark; no preference, light, or no portal at
// all is light.
std::string desktop_theme() {
  GError* raw_error = nullptr;
  GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  g_clear_error(&raw_error);
  if (!bus) return "light";
  auto read = [&bus](const char* method) {
    GError* error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error));
    g_clear_error(&error);
    return reply;
  };
  // Older portals have only Read, whose value comes wrapped in one more variant.
  VariantPtr reply = read("ReadOne");
  if (!reply) reply = read("Read");
  if (!reply) return "light";
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  while (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
    value.reset(g_variant_get_variant(value.get()));
  }
  bool dark = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) &&
              g_variant_get_uint32(value.get()) == 1;
  return dark ? "dark" : "light";
}

}  // namespace

bool handle_window_command(std::string_view command, PageCommandCall& call) {
  struct Flag {
    std::string_view name;
    bool WindowState::*flag;
  };
  static constexpr Flag flags[] = {
      {"is_always_on_top", &WindowState::always_on_top},
      {"is_closable", &WindowState::closable},
      {"is_decorated", &WindowState::decorated},
      {"is_enabled", &WindowState::enabled},
      {"is_focused", &WindowState::focused},
      {"is_fullscreen", &WindowState::fullscreen},
      {"is_maximized", &WindowState::maximized},
      {"is_minimized", &WindowState::minimized},
      {"is_resizable", &WindowState::resizable},
      {"is_visible", &WindowState::visible},
  };
  static constexpr CoreCommand commands[] = {
      {"activity_name", not_on_this_platform},
      {"available_monitors", all_monitors},
      {"cursor_position",
       [](const PageCommandCall&) { return reply_of(cursor_position(), position_json); }},
      {"get_all_windows", get_all_windows},
      {"is_maximizable", is_maximizable},
      {"is_minimizable", is_minimizable},
      {"monitor_from_point", monitor_at},
      {"primary_monitor",
       [](const PageCommandCall&) { return reply_of(primary_monitor(), monitor_json); }},
      {"scene_identifier", not_on_this_platform},
  };
  static constexpr std::string_view queries[] = {
      "current_monitor", "inner_position", "inner_size",   "internal_toggle_maximize",
      "outer_position",  "outer_size",     "scale_factor", "title"};

  for (const auto& f : flags) {
    if (f.name == command) {
      call.reply.answer(state_flag(call, f.flag));
      return true;
    }
  }
  if (answer_from(commands, command, call)) return true;
  for (auto q : queries) {
    if (q == command) {
      call.reply.answer(window_query(call, command));
      return true;
    }
  }
  if (command == "theme") {
    auto window = target_window(call);
    if (!window) {
      call.reply.reject(window.error());
      return true;
    }
    // The session bus may be slow to answer; the main thread does not wait for it.
    runtime::spawn([reply = std::move(call.reply)]() mutable { reply.resolve(desktop_theme()); });
    return true;
  }
  return false;
}

}  // namespace webshell
