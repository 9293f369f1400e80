// Queries of windows, monitors and the pointer. GDK speaks in application pixels; every answer
// here is multiplied out to physical pixels.
#include <cmath>

#include "main_thread.h"
#include "window_impl.h"

namespace webshell {

namespace {

Error no_display() { return "no display"; }

Error not_realized(const WindowHandle::Impl& w) {
  return "window `" + w.label + "` has not been shown yet";
}

MonitorInfo describe(GdkMonitor* monitor) {
  MonitorInfo info;
  int scale = gdk_monitor_get_scale_factor(monitor);
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  info.position = {area.x * scale, area.y * scale};
  info.size = {area.width * scale, area.height * scale};
  gdk_monitor_get_workarea(monitor, &area);
  info.work_area_position = {area.x * scale, area.y * scale};
  info.work_area_size = {area.width * scale, area.height * scale};
  info.scale_factor = scale;
  return info;
}

// Runs `f` with the default display on the main thread.
template <class F, class R = std::invoke_result_t<F, GdkDisplay*>>
R with_display(F f) {
  auto r = call_on_main([&f]() -> R {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(no_display());
    return f(display);
  });
  if (!r) return std::unexpected(std::string("the main loop is not running"));
  return std::move(*r);
}

// The frame rectangle as the window manager draws it, in application pixels.
Result<GdkRectangle> frame_rectangle(WindowHandle::Impl& w) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (!gdk_window) return std::unexpected(not_realized(w));
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return frame;
}

}  // namespace

Result<WindowState> window_state(const WindowHandle& window) {
  return window.impl()->run([](WindowHandle::Impl& w) -> Result<WindowState> {
    GtkWidget* widget = GTK_WIDGET(w.window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    GdkWindowState gdk_state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
    WindowState state;
    state.visible = gtk_widget_get_visible(widget);
    state.focused = gtk_window_is_active(w.window);
    state.maximized = gtk_window_is_maximized(w.window);
    state.minimized = gdk_state & GDK_WINDOW_STATE_ICONIFIED;
    state.fullscreen = gdk_state & GDK_WINDOW_STATE_FULLSCREEN;
    state.always_on_top = gdk_state & GDK_WINDOW_STATE_ABOVE;
    state.decorated = gtk_window_get_decorated(w.window);
    state.resizable = gtk_window_get_resizable(w.window);
    state.closable = gtk_window_get_deletable(w.window);
    state.enabled = gtk_widget_is_sensitive(widget);
    return state;
  });
}

Result<PhysicalPosition> inner_position(const WindowHandle& window) {
  return window.impl()->run([](WindowHandle::Impl& w) -> Result<PhysicalPosition> {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk_window) return std::unexpected(not_realized(w));
    int x = 0, y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    int scale = gdk_window_get_scale_factor(gdk_window);
    return PhysicalPosition{x * scale, y * scale};
  });
}

Result<PhysicalPosition> outer_position(const WindowHandle& window) {
  return window.impl()->run([](WindowHandle::Impl& w) -> Result<PhysicalPosition> {
    auto frame = frame_rectangle(w);
    if (!frame) return std::unexpected(frame.error());
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    return PhysicalPosition{frame->x * scale, frame->y * scale};
  });
}

Result<PhysicalSize> outer_size(const WindowHandle& window) {
  return window.impl()->run([](WindowHandle::Impl& w) -> Result<PhysicalSize> {
    auto frame = frame_rectangle(w);
    if (!frame) return std::unexpected(frame.error());
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    return PhysicalSize{frame->width * scale, frame->height * scale};
  });
}

Result<std::optional<MonitorInfo>> current_monitor(const WindowHandle& window) {
  return window.impl()->run([](WindowHandle::Impl& w) -> Result<std::optional<MonitorInfo>> {
    GtkWidget* widget = GTK_WIDGET(w.window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gdk_window) return std::nullopt;
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk_window);
    if (!monitor) return std::nullopt;
    return describe(monitor);
  });
}

Result<std::vector<MonitorInfo>> available_monitors() {
  return with_display([](GdkDisplay* display) -> Result<std::vector<MonitorInfo>> {
    std::vector<MonitorInfo> all;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
        all.push_back(describe(monitor));
      }
    }
    return all;
  });
}

Result<std::optional<MonitorInfo>> primary_monitor() {
  return with_display([](GdkDisplay* display) -> Result<std::optional<MonitorInfo>> {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Without a configured primary, the first monitor stands in, as GDK's own screen does.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    return describe(monitor);
  });
}

Result<std::optional<MonitorInfo>> monitor_from_point(PhysicalPosition point) {
  return with_display([point](GdkDisplay* display) -> Result<std::optional<MonitorInfo>> {
    // Each monitor has its own scale, so the point is tested against physical rectangles.
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (!monitor) continue;
      MonitorInfo info = describe(monitor);
      if (point.x >= info.position.x && point.x < info.position.x + info.size.width &&
          point.y >= info.position.y && point.y < info.position.y + info.size.height) {
        return info;
      }
    }
    return std::nullopt;
  });
}

Result<PhysicalPosition> cursor_position() {
  return with_display([](GdkDisplay* display) -> Result<PhysicalPosition> {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected(std::string("no pointer device"));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return PhysicalPosition{x * scale, y * scale};
  });
}

}  // namespace webshell
