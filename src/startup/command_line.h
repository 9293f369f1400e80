#pragma once
// The one-shot actions that a command line can ask for before any window exists.
#include <span>
#include <string>

namespace virel::shell {

enum class CommandLineAction { None, SigninState, Signout };

// A flag counts only as a whole argument, at any position (the program's own name included);
// the state report wins when both flags are given.
CommandLineAction choose_command_line_action(std::span<const std::string> args);

}  // namespace virel::shell
