// The resources plugin: releasing what a page made.
//
// | command | arguments                   | reply |
// |---------|-----------------------------|-------|
// | close   | rid: an image, menu or item | null  |
//
// After `close` the id is unknown to every command. An item still in a menu, or a menu still
// shown in a window, stays there until its menu or window lets it go.
#include "app_impl.h"
#include "command_table.h"
#include "core_plugin_tables.h"
#include "resource_args.h"

namespace webshell {

namespace {

CommandReply close(const PageCommandCall& call) {
  auto id = require_id(call, "rid");
  if (!id) return std::unexpected(id.error());
  if (auto closed = call.app.impl()->resources.close(*id); !closed) {
    return std::unexpected(closed.error());
  }
  return Json(nullptr);
}

}  // namespace

namespace {
constexpr CoreCommand commands[] = {
    {"close", ByDefault::Yes, close},
};
static_assert(sorted_and_unique(commands));
}  // namespace

std::span<const CoreCommand> resources_commands() { return commands; }

}  // namespace webshell
