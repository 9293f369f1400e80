// The task run time: two GLib thread pools, made once per process on first use. Blocking jobs
// have a pool of their own so that they never hold up the workers that tasks need.
#include <glib.h>
#include <glib_owners.h>
#include <webshell/runtime.h>

#include <algorithm>
#include <cstdio>

namespace webshell::runtime {

namespace {

void run_job(gpointer data, gpointer) {
  std::unique_ptr<std::move_only_function<void()>> job(
      static_cast<std::move_only_function<void()>*>(data));
  try {
    (*job)();
  } catch (...) {
    // A task has nobody to hand its failure to; the reply slot it held answers for it.
    std::fputs("webshell: a task ended with an exception\n", stderr);
  }
}

GThreadPool* make_pool(int max_threads) {
  glib::ErrorPtr error;
  GThreadPool* pool = g_thread_pool_new(run_job, nullptr, max_threads, FALSE, glib::out(error));
  if (!pool) {
    std::fprintf(stderr, "webshell: cannot make a thread pool: %s\n",
                 error ? error->message : "unknown error");
  }
  return pool;
}

GThreadPool* task_pool() {
  static GThreadPool* pool = make_pool(std::max(4, static_cast<int>(g_get_num_processors())));
  return pool;
}

GThreadPool* blocking_pool() {
  static GThreadPool* pool = make_pool(64);
  return pool;
}

void push(GThreadPool* pool, std::move_only_function<void()> job) {
  auto* data = new std::move_only_function<void()>(std::move(job));
  glib::ErrorPtr error;
  if (!pool || !g_thread_pool_push(pool, data, glib::out(error))) {
    // Dropping the job drops what it holds, so a waiting handle or reply slot learns of it.
    delete data;
  }
}

}  // namespace

void spawn(std::move_only_function<void()> task) { push(task_pool(), std::move(task)); }

namespace detail {
void spawn_blocking_raw(std::move_only_function<void()> job) {
  push(blocking_pool(), std::move(job));
}
}  // namespace detail

}  // namespace webshell::runtime
