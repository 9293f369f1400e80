#pragma once
// What every core plugin's command table shares: its order, checked when it is compiled, and
// the argument rule that most of its commands use.
#include <webshell/core_plugins.h>

#include <algorithm>
#include <span>
#include <string_view>

namespace webshell {

// Commands are found by binary search, so a table out of order or with a name twice would
// answer some of them "not found"; each table asserts this at compile time.
constexpr bool sorted_and_unique(std::span<const CoreCommand> table) {
  return std::ranges::adjacent_find(table, [](const CoreCommand& a, const CoreCommand& b) {
           return a.name >= b.name;
         }) == table.end();
}

// An optional reader's value made required: absent or null is the missing-key error.
template <class T>
Result<T> required(Result<std::optional<T>> value, const PageCommandCall& call,
                   std::string_view key) {
  if (!value) return std::unexpected(value.error());
  if (!*value) {
    return std::unexpected(
        invalid_args(call.command, key,
                     "command " + call.command + " missing required key " + std::string(key)));
  }
  return std::move(**value);
}

}  // namespace webshell
