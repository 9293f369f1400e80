// The tray plugin: catalogued so that the permission manifests list its commands, but not
// registered, so every call is answered as not found.
#include "command_table.h"
#include "core_plugin_tables.h"

namespace webshell {

namespace {
constexpr CoreCommand commands[] = {
    {"get_by_id", ByDefault::Yes},
    {"new", ByDefault::Yes},
    {"remove_by_id", ByDefault::Yes},
    {"set_icon", ByDefault::Yes},
    {"set_icon_as_template", ByDefault::Yes},
    {"set_icon_with_as_template", ByDefault::Yes},
    {"set_menu", ByDefault::Yes},
    {"set_show_menu_on_left_click", ByDefault::Yes},
    {"set_temp_dir_path", ByDefault::Yes},
    {"set_title", ByDefault::Yes},
    {"set_tooltip", ByDefault::Yes},
    {"set_visible", ByDefault::Yes},
};
static_assert(sorted_and_unique(commands));
}  // namespace

std::span<const CoreCommand> tray_commands() { return commands; }

}  // namespace webshell
