// The window plugin: queries of a window, the display's monitors and pointer, the desktop theme,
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
#include <glib_owners.h>
#include <webshell/runtime.h>

#include <functional>
#include <memory>

#include "command_table.h"
#include "core_plugin_tables.h"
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

template <bool WindowState::*flag>
CommandReply state_flag(const PageCommandCall& call) {
  auto window = target_window(call);
  if (!window) return std::unexpected(window.error());
  return reply_of(window_state(*window), [](const WindowState& s) { return Json(s.*flag); });
}

// GTK offers no separate switches for these: a resizable window can be maximized, and every
// window can be minimized.
CommandReply is_maximizable(const PageCommandCall& call) {
  return state_flag<&WindowState::resizable>(call);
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

// A query of the window named by `label`, or of the calling one.
template <class Get, class ToJson>
CommandReply query(const PageCommandCall& call, Get get, ToJson to_json) {
  auto window = target_window(call);
  if (!window) return std::unexpected(window.error());
  return reply_of(std::invoke(get, *window), to_json);
}

Json plain_json(const auto& value) { return Json(value); }

CommandReply inner_position_of(const PageCommandCall& call) {
  return query(call, inner_position, position_json);
}
CommandReply outer_position_of(const PageCommandCall& call) {
  return query(call, outer_position, position_json);
}
CommandReply inner_size_of(const PageCommandCall& call) {
  return query(call, &WindowHandle::inner_size, size_json);
}
CommandReply outer_size_of(const PageCommandCall& call) {
  return query(call, outer_size, size_json);
}
CommandReply current_monitor_of(const PageCommandCall& call) {
  return query(call, current_monitor, monitor_json);
}
CommandReply scale_factor_of(const PageCommandCall& call) {
  return query(call, &WindowHandle::scale_factor, plain_json<double>);
}
CommandReply title_of(const PageCommandCall& call) {
  return query(call, &WindowHandle::title, plain_json<std::string>);
}

// The title bar's maximize button: changes the window, although the default set grants it
// with the queries.
CommandReply internal_toggle_maximize(const PageCommandCall& call) {
  auto window = target_window(call);
  if (!window) return std::unexpected(window.error());
  auto state = window_state(*window);
  if (!state) return std::unexpected(state.error());
  if (!state->resizable) return Json(nullptr);
  auto toggled = state->maximized ? window->unmaximize() : window->maximize();
  if (!toggled) return std::unexpected(toggled.error());
  return Json(nullptr);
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

// The desktop portal's colour scheme: 1 asks for dark; no preference, light, or no portal at
// all is light.
std::string desktop_theme() {
  // Any failure to reach the portal means light, so its errors are owned and dropped.
  glib::ErrorPtr error;
  glib::Ptr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, glib::out(error)));
  if (!bus) return "light";
  auto read = [&bus](const char* method) {
    glib::ErrorPtr error;
    glib::VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, glib::out(error)));
    return reply;
  };
  // Older portals have only Read, whose value comes wrapped in one more variant.
  glib::VariantPtr reply = read("ReadOne");
  if (!reply) reply = read("Read");
  if (!reply) return "light";
  glib::VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  while (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
    value.reset(g_variant_get_variant(value.get()));
  }
  bool dark = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) &&
              g_variant_get_uint32(value.get()) == 1;
  return dark ? "dark" : "light";
}

// The session bus may be slow to answer; the main thread does not wait for it.
void start_theme(PageCommandCall& call) {
  auto window = target_window(call);
  if (!window) return call.reply.reject(window.error());
  runtime::spawn([reply = std::move(call.reply)]() mutable { reply.resolve(desktop_theme()); });
}

constexpr CoreCommand commands[] = {
    {"activity_name", ByDefault::Yes, not_on_this_platform},
    {"available_monitors", ByDefault::Yes, all_monitors},
    {"center"},
    {"close"},
    {"create"},
    {"current_monitor", ByDefault::Yes, current_monitor_of},
    {"cursor_position", ByDefault::Yes,
     [](const PageCommandCall&) { return reply_of(cursor_position(), position_json); }},
    {"destroy"},
    {"get_all_windows", ByDefault::Yes, get_all_windows},
    {"hide"},
    {"inner_position", ByDefault::Yes, inner_position_of},
    {"inner_size", ByDefault::Yes, inner_size_of},
    {"internal_toggle_maximize", ByDefault::Yes, internal_toggle_maximize},
    {"is_always_on_top", ByDefault::Yes, state_flag<&WindowState::always_on_top>},
    {"is_closable", ByDefault::Yes, state_flag<&WindowState::closable>},
    {"is_decorated", ByDefault::Yes, state_flag<&WindowState::decorated>},
    {"is_enabled", ByDefault::Yes, state_flag<&WindowState::enabled>},
    {"is_focused", ByDefault::Yes, state_flag<&WindowState::focused>},
    {"is_fullscreen", ByDefault::Yes, state_flag<&WindowState::fullscreen>},
    {"is_maximizable", ByDefault::Yes, is_maximizable},
    {"is_maximized", ByDefault::Yes, state_flag<&WindowState::maximized>},
    {"is_minimizable", ByDefault::Yes, is_minimizable},
    {"is_minimized", ByDefault::Yes, state_flag<&WindowState::minimized>},
    {"is_resizable", ByDefault::Yes, state_flag<&WindowState::resizable>},
    {"is_visible", ByDefault::Yes, state_flag<&WindowState::visible>},
    {"maximize"},
    {"minimize"},
    {"monitor_from_point", ByDefault::Yes, monitor_at},
    {"outer_position", ByDefault::Yes, outer_position_of},
    {"outer_size", ByDefault::Yes, outer_size_of},
    {"primary_monitor", ByDefault::Yes,
     [](const PageCommandCall&) { return reply_of(primary_monitor(), monitor_json); }},
    {"request_user_attention"},
    {"scale_factor", ByDefault::Yes, scale_factor_of},
    {"scene_identifier", ByDefault::Yes, not_on_this_platform},
    {"set_always_on_bottom"},
    {"set_always_on_top"},
    {"set_background_color"},
    {"set_badge_count"},
    {"set_badge_label"},
    {"set_closable"},
    {"set_content_protected"},
    {"set_cursor_grab"},
    {"set_cursor_icon"},
    {"set_cursor_position"},
    {"set_cursor_visible"},
    {"set_decorations"},
    {"set_effects"},
    {"set_enabled"},
    {"set_focus"},
    {"set_focusable"},
    {"set_fullscreen"},
    {"set_icon"},
    {"set_ignore_cursor_events"},
    {"set_max_size"},
    {"set_maximizable"},
    {"set_min_size"},
    {"set_minimizable"},
    {"set_overlay_icon"},
    {"set_position"},
    {"set_progress_bar"},
    {"set_resizable"},
    {"set_shadow"},
    {"set_simple_fullscreen"},
    {"set_size"},
    {"set_size_constraints"},
    {"set_skip_taskbar"},
    {"set_theme"},
    {"set_title"},
    {"set_title_bar_style"},
    {"set_visible_on_all_workspaces"},
    {"show"},
    {"start_dragging"},
    {"start_resize_dragging"},
    {"theme", ByDefault::Yes, nullptr, start_theme},
    {"title", ByDefault::Yes, title_of},
    {"toggle_maximize"},
    {"unmaximize"},
    {"unminimize"},
};
static_assert(sorted_and_unique(commands));

}  // namespace

std::span<const CoreCommand> window_commands() { return commands; }

}  // namespace webshell
