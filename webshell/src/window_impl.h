#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <webshell/command.h>
#include <webshell/window.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_thread.h"

namespace webshell {

struct WindowHandle::Impl {
  std::string label;
  std::atomic<bool> alive{true};
  // Main thread only; both are cleared when the window is destroyed. Borrowed: GTK owns the
  // toplevel, the toplevel owns the web view.
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::vector<std::function<void(const WindowEvent&)>> listeners;
  std::vector<std::weak_ptr<ReplySlot::State>> pending;  // page commands not yet finished
  int last_x = 0, last_y = 0, last_width = 0, last_height = 0;
  // A load asked for while browsing data are being cleared waits for the clearing, so that the
  // new page never sees what was to be removed.
  int clears_running = 0;
  std::optional<std::string> load_after_clear;

  // Runs `f` with the live window on the main thread; the window-gone error otherwise.
  template <class F, class R = std::invoke_result_t<F, Impl&>>
  R run(F f) {
    auto r = call_on_main([this, &f]() -> R {
      if (!window) return std::unexpected(gone_text());
      return f(*this);
    });
    if (!r) return std::unexpected(std::string("the main loop is not running"));
    return std::move(*r);
  }
  std::string gone_text() const { return "window not found: `" + label + "` was destroyed"; }
};

// The window that holds `webview`, or null (main thread).
std::shared_ptr<WindowHandle::Impl> window_of(WebKitWebView* webview);

}  // namespace webshell
