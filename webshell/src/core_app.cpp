// The app plugin: the application's identity as its context gives it.
//
// | command                   | arguments                            | reply                     |
// |---------------------------|--------------------------------------|---------------------------|
// | name                      | none                                 | the product name          |
// | version                   | none                                 | the version text          |
// | identifier                | none                                 | the application id        |
// | bundle_type               | none                                 | null: not told here       |
// | supports_multiple_windows | none                                 | true                      |
// | layer_version             | none                                 | this layer's version      |
// | register_listener         | event: text; handler: number (u64)   | null                      |
// | remove_listener           | event: text; handler: number (u64)   | null                      |
//
// No application-level event exists on this platform, so a registered listener is never
// called; registering and removing are accepted so that pages written for other platforms go
// on working.
#include "command_table.h"
#include "core_plugin_tables.h"

namespace webshell {

namespace {

CommandReply listener(const PageCommandCall& call) {
  auto event = require_string(call, "event");
  if (!event) return std::unexpected(event.error());
  auto handler = required(optional_u64(call, "handler"), call, "handler");
  if (!handler) return std::unexpected(handler.error());
  return Json(nullptr);
}

CommandReply name(const PageCommandCall& call) {
  const auto& context = call.app.context();
  return Json(context.config.product_name.value_or(context.package_info.name));
}

CommandReply version(const PageCommandCall& call) {
  const auto& context = call.app.context();
  return Json(context.config.version.value_or(context.package_info.version.to_string()));
}

}  // namespace

namespace {
constexpr CoreCommand commands[] = {
    {"app_hide"},
    {"app_show"},
    {"bundle_type", ByDefault::Yes,
     [](const PageCommandCall&) -> CommandReply { return Json(nullptr); }},
    {"default_window_icon"},
    {"fetch_data_store_identifiers"},
    {"identifier", ByDefault::Yes,
     [](const PageCommandCall& call) -> CommandReply {
       return Json(call.app.context().config.identifier);
     }},
    {"layer_version", ByDefault::Yes,
     [](const PageCommandCall&) -> CommandReply { return Json(std::string(layer_version())); }},
    {"name", ByDefault::Yes, name},
    {"register_listener", ByDefault::Yes, listener},
    {"remove_data_store"},
    {"remove_listener", ByDefault::Yes, listener},
    {"set_app_theme"},
    {"set_dock_visibility"},
    {"supports_multiple_windows", ByDefault::Yes,
     [](const PageCommandCall&) -> CommandReply { return Json(true); }},
    {"version", ByDefault::Yes, version},
};
static_assert(sorted_and_unique(commands));
}  // namespace

std::span<const CoreCommand> app_commands() { return commands; }

}  // namespace webshell
