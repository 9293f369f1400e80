// Name to set. A set of the catalogue that is not registered (tray) or has no commands here
// yet is answered as not found, like an unknown command.
#include "core_sets.h"

#include <webshell/core_plugins.h>

#include <algorithm>

namespace webshell {

namespace {
struct SetHandler {
  std::string_view name;
  bool (*handle)(std::string_view command, PageCommandCall& call);
};
constexpr SetHandler handlers[] = {
    {"app", handle_app_command},
    {"event", handle_event_command},
    {"image", handle_image_command},
    {"menu", handle_menu_command},
    {"path", handle_path_command},
    {"resources", handle_resources_command},
    {"webview", handle_webview_command},
    {"window", handle_window_command},
};
}  // namespace

bool handle_core_command(std::string_view set, std::string_view command, PageCommandCall& call) {
  auto plugins = core_plugins();
  auto plugin = std::ranges::find(plugins, set, &CorePlugin::name);
  if (plugin == plugins.end() || !plugin->registered) return false;
  if (!std::ranges::binary_search(plugin->commands, command)) return false;
  auto handler = std::ranges::find(handlers, set, &SetHandler::name);
  return handler != std::end(handlers) && handler->handle(command, call);
}

}  // namespace webshell
