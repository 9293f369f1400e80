#pragma once
// A thread with a stack of a chosen size, which std::thread cannot ask for.
#include <cstddef>
#include <functional>

namespace virel::shell {

enum class ThreadEnd { Joined, Detached };

// Runs `body` on a new thread whose stack holds `stack_bytes`. Joined waits for it to end;
// Detached lets it run on its own. False when no thread could be started (`body` then never
// runs and is dropped here).
bool run_on_sized_thread(std::size_t stack_bytes, ThreadEnd end,
                         std::move_only_function<void()> body);

}  // namespace virel::shell
