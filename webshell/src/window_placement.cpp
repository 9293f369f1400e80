// Centring a window on its monitor's work area, for its current size or for one it does not
// report yet (a resize the window manager has not applied).
#include <algorithm>
#include <cmath>

#include "window_impl.h"

namespace webshell {

namespace {

Result<> move_to_centre(WindowHandle::Impl& w, int width, int height) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::unexpected(std::string("no monitor to centre the window on"));
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(w.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return {};
}

}  // namespace

Result<> WindowHandle::center() const {
  return impl_->run([](Impl& w) -> Result<> {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return move_to_centre(w, width, height);
  });
}

Result<> center_for_size(const WindowHandle& window, LogicalSize size) {
  return window.impl()->run([size](WindowHandle::Impl& w) -> Result<> {
    // A size below the window's minimum gives the minimum, so that is the size to centre.
    GtkRequisition minimum;
    gtk_widget_get_preferred_size(GTK_WIDGET(w.window), &minimum, nullptr);
    return move_to_centre(w, std::max(static_cast<int>(std::lround(size.width)), minimum.width),
                          std::max(static_cast<int>(std::lround(size.height)), minimum.height));
  });
}

}  // namespace webshell
