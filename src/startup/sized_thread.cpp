#include "startup/sized_thread.h"

#include <pthread.h>

#include <memory>

namespace virel::shell {

namespace {

using Body = std::move_only_function<void()>;

void* run_body(void* data) {
  std::unique_ptr<Body> body(static_cast<Body*>(data));
  (*body)();
  return nullptr;
}

}  // namespace

bool run_on_sized_thread(std::size_t stack_bytes, ThreadEnd end, Body body) {
  auto owned = std::make_unique<Body>(std::move(body));
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                       (end == ThreadEnd::Joined ||
                        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0) &&
                       pthread_create(&thread, &attr, run_body, owned.get()) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  (void)owned.release();  // the thread owns it now
  return end == ThreadEnd::Detached || pthread_join(thread, nullptr) == 0;
}

}  // namespace virel::shell
