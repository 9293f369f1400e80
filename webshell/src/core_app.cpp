// The app set: what the page may ask about the application, and listeners for its events.
#include "app_impl.h"
#include "core_sets.h"
#include "events.h"

namespace webshell {

bool handle_app_command(std::string_view command, PageCommandCall& call) {
  const ApplicationContext& context = call.app.context();
  std::optional<CommandReply> reply;
  if (command == "name") {
    reply = Json(context.package_info.name);
  } else if (command == "version") {
    reply = Json(context.package_info.version.to_string());
  } else if (command == "identifier") {
    reply = Json(context.config.identifier);
  } else if (command == "bundle_type") {
    reply = Json(nullptr);  // a plain build; no package format is recorded in the program
  } else if (command == "supports_multiple_windows") {
    reply = Json(true);
  } else if (command == "layer_version") {
    reply = Json(std::string(layer_version()));
  } else if (command == "register_listener") {
    reply = listen_for_page(call);
  } else if (command == "remove_listener") {
    reply = unlisten_for_page(call);
  }
  if (!reply) return false;
  call.reply.answer(std::move(*reply));
  return true;
}

}  // namespace webshell
