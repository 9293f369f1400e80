// The core plugins by name: what the application's permission manifests list, and where a
// "plugin:NAME|CMD" call goes. Every plugin but tray is registered.
#include <webshell/core_plugins.h>

#include <algorithm>

#include "core_plugin_tables.h"

namespace webshell {

std::span<const CorePlugin> core_plugins() {
  static const CorePlugin plugins[] = {
      {"app", app_commands(), true},       {"event", event_commands(), true},
      {"image", image_commands(), true},   {"menu", menu_commands(), true},
      {"path", path_commands(), true},     {"resources", resources_commands(), true},
      {"tray", tray_commands(), false},    {"webview", webview_commands(), true},
      {"window", window_commands(), true},
  };
  return plugins;
}

bool handle_core_command(std::string_view plugin, std::string_view command, PageCommandCall& call) {
  auto plugins = core_plugins();
  auto found = std::ranges::find(plugins, plugin, &CorePlugin::name);
  if (found == plugins.end() || !found->registered) return false;
  auto entry = std::ranges::lower_bound(found->commands, command, {}, &CoreCommand::name);
  if (entry == found->commands.end() || entry->name != command) return false;
  if (entry->run) {
    call.reply.answer(entry->run(call));
    return true;
  }
  if (entry->start) {
    entry->start(call);
    return true;
  }
  return false;
}

}  // namespace webshell
