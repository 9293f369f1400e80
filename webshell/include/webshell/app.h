#pragma once
// The running application as commands and hooks see it: windows, events, state, exit.
#include <webshell/context.h>
#include <webshell/json.h>
#include <webshell/result.h>
#include <webshell/window.h>

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace webshell {

// Values kept for the application's life, one per type.
class StateMap {
 public:
  // Keeps an existing value of the same type; returns whether `value` was stored.
  template <class T>
  bool insert(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> values_;
};

class AppHandle {
 public:
  struct Impl;
  explicit AppHandle(std::shared_ptr<Impl> impl);

  const ApplicationContext& context() const;
  StateMap& state() const;

  // Builds a window on the main thread (posted and awaited elsewhere). A taken label fails.
  Result<WindowHandle> build_window(WindowOptions options) const;
  std::optional<WindowHandle> window(std::string_view label) const;
  std::vector<WindowHandle> windows() const;

  // Sends an event to every web view and listener. `payload_json` is a JSON text.
  // The name may hold letters, digits, '-', '/', ':' and '_' only.
  Result<> emit(std::string_view event, std::string_view payload_json) const;
  Result<> emit_to(std::string_view target_label, std::string_view event,
                   std::string_view payload_json) const;

  // Ends the event loop with `code`; callable from any thread. False when the loop is gone.
  bool request_exit(int code) const;
  // What the layer does before the process ends, for exits that bypass the loop.
  void cleanup_before_exit() const;

  // Runs `f` on the main thread later (never inline).
  void post_to_main(std::move_only_function<void()> f) const;

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace webshell
