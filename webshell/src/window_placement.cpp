// Placing a window for a size it does not report yet.
#include <cmath>

#include "window_impl.h"

namespace webshell {

Result<> center_for_size(const WindowHandle& window, LogicalSize size) {
  return window.impl()->run([size](WindowHandle::Impl& w) -> Result<> {
    GtkWidget* widget = GTK_WIDGET(w.window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::unexpected(std::string("no monitor to centre the window on"));
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = static_cast<int>(std::lround(size.width));
    int height = static_cast<int>(std::lround(size.height));
    gtk_window_move(w.window, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
    return {};
  });
}

}  // namespace webshell
