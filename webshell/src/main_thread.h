#pragma once
// Work for the main thread: run at once there, posted (and awaited where asked) elsewhere.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

namespace webshell {

// The thread that initialised GTK; every window and web-view call belongs to it.
void mark_main_thread();
bool is_main_thread();

// Queues `f` on the main loop; never runs it inline. The closure is freed even if it never runs.
void post_to_main_loop(std::move_only_function<void()> f);

// Runs `f` on the main thread and gives its result; nothing when the main loop dropped it
// unrun (the loop is gone).
template <class F, class R = std::invoke_result_t<F>>
std::optional<R> call_on_main(F f) {
  if (is_main_thread()) return f();
  struct Rendezvous {
    std::mutex mutex;  // guards result and finished
    std::condition_variable cv;
    std::optional<R> result;
    bool finished = false;
  };
  auto rv = std::make_shared<Rendezvous>();
  // The guard signals the waiter when the closure is destroyed, run or not.
  struct Signal {
    std::shared_ptr<Rendezvous> rv;
    ~Signal() {
      std::lock_guard lock(rv->mutex);
      rv->finished = true;
      rv->cv.notify_all();
    }
  };
  auto signal = std::make_shared<Signal>(rv);
  post_to_main_loop([f = std::move(f), signal]() mutable {
    R r = f();
    std::lock_guard lock(signal->rv->mutex);
    signal->rv->result.emplace(std::move(r));
  });
  signal.reset();
  std::unique_lock lock(rv->mutex);
  rv->cv.wait(lock, [&] { return rv->finished; });
  return std::move(rv->result);
}

}  // namespace webshell
