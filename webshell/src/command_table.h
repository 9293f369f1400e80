#pragma once
// A core set's commands by name, and the argument rule that most of them share.
#include <webshell/command.h>

#include <span>
#include <string_view>

namespace webshell {

struct CoreCommand {
  std::string_view name;
  CommandReply (*run)(const PageCommandCall&);
};

// Answers the call with the command named `command`; false when the table has none.
inline bool answer_from(std::span<const CoreCommand> table, std::string_view command,
                        PageCommandCall& call) {
  for (const auto& c : table) {
    if (c.name == command) {
      call.reply.answer(c.run(call));
      return true;
    }
  }
  return false;
}

// An optional reader's value made required: absent or null is the missing-key error.
template <class T>
Arg<T> required(Arg<std::optional<T>> value, const PageCommandCall& call, std::string_view key) {
  if (!value) return std::unexpected(value.error());
  if (!*value) {
    return std::unexpected(
        invalid_args(call.command, key,
                     "command " + call.command + " missing required key " + std::string(key)));
  }
  return std::move(**value);
}

}  // namespace webshell
