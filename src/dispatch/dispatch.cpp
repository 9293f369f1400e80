#include "dispatch/dispatch.h"

#include <webshell/runtime.h>

#include "dispatch/command_names.h"
#include "dispatch/trusted_page.h"
#include "signin/signin.h"
#include "speech/tts.h"
#include "update/update.h"
#include "window/window_commands.h"

namespace virel::shell {

namespace {

using webshell::CommandReply;
using webshell::Json;
using webshell::PageCommandCall;

CommandReply show_gate(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  if (!is_trusted_panel_webview(call)) {
    return std::unexpected("gate: not the application's own page");
  }
  if (auto shown = window->show(); !shown) return std::unexpected(shown.error());
  return Json(nullptr);
}

CommandReply app_ready(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  if (!is_trusted_panel_webview(call)) {
    return std::unexpected("ready: not the application's own page");
  }
  return Json(nullptr);
}

CommandReply speak(const PageCommandCall& call) {
  auto text = webshell::require_string(call, "text");
  if (!text) return std::unexpected(text.error());
  auto lang = webshell::optional_string(call, "lang");
  if (!lang) return std::unexpected(lang.error());
  auto rate = webshell::optional_f32(call, "rate");
  if (!rate) return std::unexpected(rate.error());
  if (auto spoken = tts_speak(*text, std::move(*lang), rate->value_or(1.0f)); !spoken) {
    return std::unexpected(spoken.error());
  }
  return Json(nullptr);
}

CommandReply available(const PageCommandCall&) { return Json(tts_available()); }

CommandReply stop(const PageCommandCall&) {
  tts_stop();
  return Json(nullptr);
}

using Body = CommandReply (*)(const PageCommandCall&);

Body body_of(PageCommand command) {
  using enum PageCommand;
  switch (command) {
    case TtsAvailable:
      return available;
    case TtsSpeak:
      return speak;
    case TtsStop:
      return stop;
    case GateOpen:
    case GateShow:
      return show_gate;
    case AppReady:
      return app_ready;
    case WindowCtl:
      return virel_window_ctl;
    case OpenWindow:
      return virel_open_window;
    case OpenAppWindow:
      return virel_open_app_window;
    case UpdateBegin:
      return virel_update_begin;
    case UpdateChunk:
      return virel_update_chunk;
    case UpdateInstall:
      return virel_update_install;
    case SigninState:
      return virel_signin_state;
    case SigninMint:
      return virel_signin_mint;
    case SigninShare:
      return virel_signin_share;
    case SigninForget:
      return virel_signin_forget;
    case SigninForgetHere:
      return virel_signin_forget_here;
  }
  return nullptr;
}

}  // namespace

bool dispatch_page_command(PageCommandCall& call) {
  auto command = match_page_command(call.command);
  if (!command) return false;
  Body body = body_of(*command);
  if (command_mode(*command) == CommandMode::Sync) {
    call.reply.answer(body(call));
    return true;
  }
  // Acts for every admitted page, so it keeps nothing of the caller's window.
  if (*command == PageCommand::SigninForget) call.window.reset();
  // The call moves into a task on the run time, which answers it when the body ends; the
  // handler returns at once. Pool bodies put their blocking work on the blocking pool.
  webshell::runtime::spawn([call = std::move(call), body]() mutable {
    CommandReply reply = body(call);
    call.reply.answer(std::move(reply));
  });
  return true;
}

}  // namespace virel::shell
