#pragma once
// The layer's core command sets, reached by keys "plugin:NAME|CMD".
#include <webshell/command.h>

#include <string_view>

namespace webshell {

// Answers `command` of the set `set`; false when the set or the command is unknown here.
bool handle_core_command(std::string_view set, std::string_view command, PageCommandCall& call);

// One function per set, each in its own file.
bool handle_app_command(std::string_view command, PageCommandCall& call);
bool handle_event_command(std::string_view command, PageCommandCall& call);
bool handle_image_command(std::string_view command, PageCommandCall& call);
bool handle_menu_command(std::string_view command, PageCommandCall& call);
bool handle_path_command(std::string_view command, PageCommandCall& call);
bool handle_resources_command(std::string_view command, PageCommandCall& call);
bool handle_webview_command(std::string_view command, PageCommandCall& call);
bool handle_window_command(std::string_view command, PageCommandCall& call);

}  // namespace webshell
