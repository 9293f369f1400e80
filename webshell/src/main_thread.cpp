#include "main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace webshell {

namespace {
std::atomic<std::thread::id> main_thread_id{};

gboolean run_closure(gpointer data) {
  (*static_cast<std::move_only_function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_closure(gpointer data) { delete static_cast<std::move_only_function<void()>*>(data); }
}  // namespace

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool is_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main_loop(std::move_only_function<void()> f) {
  auto* closure = new std::move_only_function<void()>(std::move(f));
  // An idle source runs only when the main loop iterates, so a worker never runs GTK code
  // itself, even while the loop is not running.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_closure, closure, free_closure);
}

}  // namespace webshell
