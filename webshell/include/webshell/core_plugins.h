#pragma once
#include <span>
#include <string_view>

namespace webshell {

struct CorePlugin {
  std::string_view name;                          // "window": keys are "plugin:window|CMD"
  std::span<const std::string_view> commands;     // every command, sorted
  std::span<const std::string_view> default_set;  // the commands of its default permission set
  bool registered;                                // false: calls are answered as not found
};

std::span<const CorePlugin> core_plugins();

}  // namespace webshell
