#pragma once
// The two one-shot sign-in actions of the command line; they run before any window exists.
#include "startup/command_line.h"

namespace virel::shell {

// Prints one line and ends the process: 0, or 2 when the sign-out failed.
[[noreturn]] void run_signin_command_line(CommandLineAction action);

}  // namespace virel::shell
