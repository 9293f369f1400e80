#pragma once
// The core plugins' command tables, one per file, and the router over them.
#include <webshell/core_plugins.h>

#include <span>
#include <string_view>

namespace webshell {

std::span<const CoreCommand> app_commands();
std::span<const CoreCommand> event_commands();
std::span<const CoreCommand> image_commands();
std::span<const CoreCommand> menu_commands();
std::span<const CoreCommand> path_commands();
std::span<const CoreCommand> resources_commands();
std::span<const CoreCommand> tray_commands();
std::span<const CoreCommand> webview_commands();
std::span<const CoreCommand> window_commands();

// Answers `command` of the plugin `plugin`; false when the plugin is unknown or unregistered,
// or the command is unknown or has no body here.
bool handle_core_command(std::string_view plugin, std::string_view command, PageCommandCall& call);

}  // namespace webshell
