#pragma once
// The layer's core plugins, each with its one table of commands: the catalogue that the
// application's permission manifests read, and the router of "plugin:NAME|CMD" calls.
#include <webshell/command.h>

#include <span>
#include <string_view>

namespace webshell {

// Whether a command is listed in its plugin's default permission set.
enum class ByDefault : bool { No, Yes };

struct CoreCommand {
  std::string_view name;
  ByDefault granted = ByDefault::No;
  // At most one body. Neither: catalogued for the manifests, answered as not found.
  CommandReply (*run)(const PageCommandCall&) = nullptr;  // answered before the router returns
  void (*start)(PageCommandCall&) = nullptr;  // takes the reply and answers it when done
};

struct CorePlugin {
  std::string_view name;                  // "window": keys are "plugin:window|CMD"
  std::span<const CoreCommand> commands;  // sorted by name, checked where each table is written
  bool registered;                        // false: every call is answered as not found
};

std::span<const CorePlugin> core_plugins();

}  // namespace webshell
