#include "dispatch.h"

#include "command_names.h"
#include "trusted_page.h"

namespace virel::shell {

namespace {

using webshell::CommandReply;
using webshell::Json;
using webshell::PageCommandCall;

CommandReply show_gate(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  if (!is_trusted_panel_webview(*window)) {
    return std::unexpected("gate: not the application's own page");
  }
  if (auto shown = window->show(); !shown) return std::unexpected(shown.error());
  return Json(nullptr);
}

CommandReply app_ready(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  if (!is_trusted_panel_webview(*window)) {
    return std::unexpected("ready: not the application's own page");
  }
  return Json(nullptr);
}

}  // namespace

bool is_trusted_panel_webview(const webshell::WindowHandle& window) {
  auto address = window.url();
  return is_trusted_panel_address(
      window.label(), address ? std::optional<std::string_view>(*address) : std::nullopt);
}

bool dispatch_page_command(PageCommandCall& call) {
  auto command = match_page_command(call.command);
  if (!command) return false;
  switch (*command) {
    case PageCommand::GateOpen:
    case PageCommand::GateShow:
      call.reply.answer(show_gate(call));
      return true;
    case PageCommand::AppReady:
      call.reply.answer(app_ready(call));
      return true;
    default:
      // Known names whose commands this build does not carry yet: the layer answers them as
      // not found, like any unknown name.
      return false;
  }
}

}  // namespace virel::shell
