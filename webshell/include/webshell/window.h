#pragma once
// Windows and their web views. A handle is a cheap, shared reference usable from any thread:
// operations run on the main thread (at once there, posted and awaited elsewhere).
#include <webshell/result.h>
#include <weburl/url.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace webshell {

struct LogicalSize {
  double width = 0, height = 0;
};
struct PhysicalSize {
  int width = 0, height = 0;
};
struct PhysicalPosition {
  int x = 0, y = 0;
};

// What a window shows first: a remote address, or a page of the application's own content.
struct ExternalUrl {
  weburl::Url url;
};
struct AppPage {
  std::string path;  // e.g. "index.html"
};
using WindowUrl = std::variant<ExternalUrl, AppPage>;

struct WindowOptions {
  std::string label;
  WindowUrl url = AppPage{"index.html"};
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  std::string initialization_script;  // top frame only, at document start; empty for none
};

struct WindowEvent {
  enum class Kind { Focused, Unfocused, Moved, Resized, CloseRequested, Destroyed };
  Kind kind;
};

class WindowHandle {
 public:
  struct Impl;
  explicit WindowHandle(std::shared_ptr<Impl> impl);

  const std::string& label() const;
  bool is_alive() const;  // false once the window is destroyed

  Result<> show() const;
  Result<> hide() const;
  Result<> set_focus() const;
  Result<> close() const;
  Result<> set_decorations(bool decorated) const;
  Result<> maximize() const;
  Result<> unmaximize() const;
  Result<> set_fullscreen(bool fullscreen) const;
  Result<> set_inner_size(LogicalSize size) const;
  Result<> center() const;
  Result<std::string> title() const;
  Result<double> scale_factor() const;
  Result<PhysicalSize> inner_size() const;

  // The web view's current address; fails when the web view is gone.
  Result<std::string> url() const;
  Result<> navigate(const weburl::Url& url) const;
  Result<> clear_all_browsing_data() const;

  // Runs `f` on the main thread with the window's engine objects (borrowed; transfer none).
  // Waits for it when called from another thread.
  Result<> with_webview(std::function<void(WebKitWebView*)> f) const;
  Result<> with_gtk_window(std::function<void(GtkWindow*)> f) const;

  // Listener for this window's events; runs on the main thread. Lives as long as the window.
  Result<> on_window_event(std::function<void(const WindowEvent&)> listener) const;

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// Where a window is and what state it is in, read on the main thread (window_queries.cpp).
// Positions are on the screen and every length is in physical pixels.
struct WindowState {
  bool visible = false, focused = false, maximized = false, minimized = false,
       fullscreen = false, decorated = false, resizable = false, closable = false,
       always_on_top = false, enabled = false;
};

struct MonitorInfo {
  std::optional<std::string> name;  // the model, when the display reports one
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1;
};

Result<WindowState> window_state(const WindowHandle& window);
// The top-left corner of the content area, and of the frame around it.
Result<PhysicalPosition> inner_position(const WindowHandle& window);
Result<PhysicalPosition> outer_position(const WindowHandle& window);
// The size with the window manager's frame.
Result<PhysicalSize> outer_size(const WindowHandle& window);
// None before the window is first shown.
Result<std::optional<MonitorInfo>> current_monitor(const WindowHandle& window);

// The display's monitors and pointer; they fail when there is no display.
Result<std::vector<MonitorInfo>> available_monitors();
// The configured primary monitor, else the first one.
Result<std::optional<MonitorInfo>> primary_monitor();
Result<std::optional<MonitorInfo>> monitor_from_point(PhysicalPosition point);
Result<PhysicalPosition> cursor_position();

// Centres the window on its monitor's work area for `size`, the inner size it has just been
// given: GTK reports a new size only once the window manager has applied it, so the window's
// own centring would use the old one (window_placement.cpp).
Result<> center_for_size(const WindowHandle& window, LogicalSize size);

}  // namespace webshell
