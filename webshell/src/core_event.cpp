// The event plugin: page listeners and events sent from pages.
#include "app_impl.h"
#include "command_table.h"
#include "core_plugin_tables.h"
#include "events.h"

namespace webshell {

namespace {

// Gives the payload as JSON text, so the string hi becomes "hi" with its quotes. Arguments that
// are not a JSON object, or that lack the key, give the text null, just like an explicit null.
std::string payload_of(const PageCommandCall& call) {
  const auto* args = std::get_if<Json>(&call.payload);
  if (!args || !args->is_object() || !args->contains("payload")) return "null";
  return (*args)["payload"].dump();
}

// The name is checked before anything is registered, so a refused call leaves no listener behind.
CommandReply listen(const PageCommandCall& call) {
  auto event = require_string(call, "event");
  if (!event) return std::unexpected(event.error());
  if (auto name = check_event_name(*event); !name) return std::unexpected(name.error());
  auto handler = require_u64(call, "handler");
  if (!handler) return std::unexpected(handler.error());
  // The listener is filed under the calling web view's label, and the reply is the id that the
  // page later passes to unlisten as `eventId`.
  return Json(call.app.impl()->listeners.add(call.webview_label, std::move(*event), *handler));
}

CommandReply unlisten(const PageCommandCall& call) {
  auto event = require_string(call, "event");
  if (!event) return std::unexpected(event.error());
  auto id = require_u64(call, "eventId");
  if (!id) return std::unexpected(id.error());
  // The label comes from the call, not from the page's arguments. The reply is null whether or not
  // a listener matched.
  call.app.impl()->listeners.remove(call.webview_label, *event, *id);
  return Json(nullptr);
}

CommandReply emit(const PageCommandCall& call) {
  auto event = require_string(call, "event");
  if (!event) return std::unexpected(event.error());
  // No name check here, unlike listen(): whatever emit() refuses becomes the command's error.
  if (auto sent = call.app.emit(*event, payload_of(call)); !sent)
    return std::unexpected(sent.error());
  return Json(nullptr);
}

CommandReply emit_to(const PageCommandCall& call) {
  // Arguments are read in order, so a call lacking both gets the error for `target`.
  auto target = require_string(call, "target");
  if (!target) return std::unexpected(target.error());
  auto event = require_string(call, "event");
  if (!event) return std::unexpected(event.error());
  if (auto sent = call.app.emit_to(*target, *event, payload_of(call)); !sent) {
    return std::unexpected(sent.error());
  }
  return Json(nullptr);
}

}  // namespace

namespace {
// Keep the names sorted: "emit" comes before "emit_to" because a prefix sorts first.
constexpr CoreCommand commands[] = {
    {"emit", ByDefault::Yes, emit},
    {"emit_to", ByDefault::Yes, emit_to},
    {"listen", ByDefault::Yes, listen},
    {"unlisten", ByDefault::Yes, unlisten},
};
static_assert(sorted_and_unique(commands));
}  // namespace

std::span<const CoreCommand> event_commands() { return commands; }

}  // namespace webshell
