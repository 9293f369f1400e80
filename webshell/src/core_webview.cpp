// The web-view plugin: queries of the web views and the inspector toggle. Each window holds one
// web view, labelled like its window. Lengths and positions are physical pixels.
//
// `label` (text, optional) names the web view; absent or null is the calling one, and an
// unknown label is answered "webview `LABEL` not found".
//
// | command                  | arguments | reply                                          |
// |--------------------------|-----------|------------------------------------------------|
// | get_all_webviews         | none      | [{label, windowLabel}], in label order         |
// | internal_toggle_devtools | label     | null; opens the inspector, or closes it        |
// | webview_position         | label     | {x, y}: the web view's place in its window     |
// | webview_size             | label     | {width, height}                                |
#include "command_table.h"
#include "core_plugin_tables.h"
#include "window_impl.h"

namespace webshell {

namespace {

Result<WindowHandle> target_webview(const PageCommandCall& call) {
  auto label = optional_string(call, "label");
  if (!label) return std::unexpected(label.error());
  if (!*label) return calling_window(call);
  if (auto window = call.app.window(**label)) return *window;
  return std::unexpected("webview `" + **label + "` not found");
}

CommandReply get_all_webviews(const PageCommandCall& call) {
  Json all = Json::array();
  for (const auto& window : call.app.windows()) {
    all.push_back({{"label", window.label()}, {"windowLabel", window.label()}});
  }
  return all;
}

CommandReply toggle_devtools(const PageCommandCall& call) {
  auto window = target_webview(call);
  if (!window) return std::unexpected(window.error());
  auto done = window->impl()->run([](WindowHandle::Impl& w) -> Result<> {
    // The inspector exists only with the developer extras on.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(w.webview), TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.webview);
    if (webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return Json(nullptr);
}

CommandReply webview_position(const PageCommandCall& call) {
  auto window = target_webview(call);
  if (!window) return std::unexpected(window.error());
  auto place = window->impl()->run([](WindowHandle::Impl& w) -> Result<Json> {
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(w.webview), GTK_WIDGET(w.window), 0, 0, &x,
                                          &y)) {
      return std::unexpected("webview `" + w.label + "` has not been shown yet");
    }
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.webview));
    return Json{{"x", x * scale}, {"y", y * scale}};
  });
  if (!place) return std::unexpected(place.error());
  return *place;
}

CommandReply webview_size(const PageCommandCall& call) {
  auto window = target_webview(call);
  if (!window) return std::unexpected(window.error());
  auto size = window->impl()->run([](WindowHandle::Impl& w) -> Result<Json> {
    GtkWidget* widget = GTK_WIDGET(w.webview);
    int scale = gtk_widget_get_scale_factor(widget);
    return Json{{"width", gtk_widget_get_allocated_width(widget) * scale},
                {"height", gtk_widget_get_allocated_height(widget) * scale}};
  });
  if (!size) return std::unexpected(size.error());
  return *size;
}

}  // namespace

namespace {
constexpr CoreCommand commands[] = {
    {"clear_all_browsing_data"},
    {"create_webview"},
    {"create_webview_window"},
    {"get_all_webviews", ByDefault::Yes, get_all_webviews},
    {"internal_toggle_devtools", ByDefault::Yes, toggle_devtools},
    {"print"},
    {"reparent"},
    {"set_webview_auto_resize"},
    {"set_webview_background_color"},
    {"set_webview_focus"},
    {"set_webview_position"},
    {"set_webview_size"},
    {"set_webview_zoom"},
    {"webview_close"},
    {"webview_hide"},
    {"webview_position", ByDefault::Yes, webview_position},
    {"webview_show"},
    {"webview_size", ByDefault::Yes, webview_size},
};
static_assert(sorted_and_unique(commands));
}  // namespace

std::span<const CoreCommand> webview_commands() { return commands; }

}  // namespace webshell
