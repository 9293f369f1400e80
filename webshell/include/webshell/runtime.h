#pragma once
// The process-wide task run time: worker threads for tasks that wait, a blocking pool for work
// that blocks (secret store, HTTP, locks). Created on first use.
#include <functional>
#include <future>
#include <optional>
#include <type_traits>

namespace webshell::runtime {

// Move-only, so that a task may own the reply slot it answers.
void spawn(std::move_only_function<void()> task);

namespace detail {
void spawn_blocking_raw(std::move_only_function<void()> job);
}

// The result of a blocking job; empty when the job threw or could not run.
template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::future<T> f) : future_(std::move(f)) {}
  std::optional<T> wait() {
    try {
      return future_.get();
    } catch (...) {
      return std::nullopt;
    }
  }

 private:
  std::future<T> future_;
};

template <class F, class T = std::invoke_result_t<F>>
JoinHandle<T> spawn_blocking(F job) {
  auto promise = std::make_shared<std::promise<T>>();
  JoinHandle<T> handle(promise->get_future());
  detail::spawn_blocking_raw([promise, job = std::move(job)]() mutable {
    try {
      promise->set_value(job());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return handle;
}

}  // namespace webshell::runtime
