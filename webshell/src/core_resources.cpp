// The resources set: releasing what a page made.
//
// | command | arguments                   | reply |
// |---------|-----------------------------|-------|
// | close   | rid: an image, menu or item | null  |
//
// After `close` the id is unknown to every command. An item still in a menu, or a menu still
// shown in a window, stays there until its menu or window lets it go.
#include "app_impl.h"
#include "command_table.h"
#include "core_sets.h"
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

bool handle_resources_command(std::string_view command, PageCommandCall& call) {
  static constexpr CoreCommand commands[] = {{"close", close}};
  return answer_from(commands, command, call);
}

}  // namespace webshell
