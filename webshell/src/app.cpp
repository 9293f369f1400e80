// The application handle: windows by label, state, exit.
#include <cstdio>

#include "app_impl.h"
#include "main_thread.h"
#include "window_impl.h"

namespace webshell {

Result<WindowHandle> create_window(AppHandle::Impl& app, WindowOptions options);

void AppHandle::Impl::forget_window(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex);
    windows.erase(label);
    last = windows.empty();
  }
  listeners.forget(label);
  // The default run behaviour: the application ends with its last window.
  if (last) quit(0);
}

void AppHandle::Impl::quit(int code) {
  // The first reason to end keeps its code.
  if (!quitting.exchange(true)) exit_code = code;
  if (loop) g_main_loop_quit(loop);
}

AppHandle::AppHandle(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

const ApplicationContext& AppHandle::context() const { return impl_->context; }
StateMap& AppHandle::state() const { return impl_->state; }

Result<WindowHandle> AppHandle::build_window(WindowOptions options) const {
  auto app = impl_;
  auto built = call_on_main([app, &options]() -> Result<WindowHandle> {
    return create_window(*app, std::move(options));
  });
  if (!built) return std::unexpected(std::string("the main loop is not running"));
  return std::move(*built);
}

std::optional<WindowHandle> AppHandle::window(std::string_view label) const {
  std::lock_guard lock(impl_->windows_mutex);
  auto it = impl_->windows.find(label);
  if (it == impl_->windows.end()) return std::nullopt;
  return WindowHandle(it->second);
}

std::vector<WindowHandle> AppHandle::windows() const {
  std::lock_guard lock(impl_->windows_mutex);
  std::vector<WindowHandle> all;
  for (const auto& [label, impl] : impl_->windows) all.emplace_back(impl);
  return all;
}

bool AppHandle::request_exit(int code) const {
  if (impl_->loop_finished) return false;
  // Posted, so that a request made before the loop runs is not lost.
  std::weak_ptr<Impl> weak = impl_;
  post_to_main_loop([weak, code] {
    if (auto app = weak.lock()) app->quit(code);
  });
  return true;
}

void AppHandle::cleanup_before_exit() const {
  // Nothing of the layer's own is buffered but the standard streams.
  std::fflush(nullptr);
}

void AppHandle::post_to_main(std::move_only_function<void()> f) const {
  post_to_main_loop(std::move(f));
}

}  // namespace webshell
