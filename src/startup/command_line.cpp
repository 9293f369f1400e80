#include "startup/command_line.h"

#include <algorithm>

namespace virel::shell {

CommandLineAction choose_command_line_action(std::span<const std::string> args) {
  auto has = [&](std::string_view flag) { return std::ranges::find(args, flag) != args.end(); };
  if (has("--virel-signin-state")) return CommandLineAction::SigninState;
  if (has("--virel-signout")) return CommandLineAction::Signout;
  return CommandLineAction::None;
}

}  // namespace virel::shell
