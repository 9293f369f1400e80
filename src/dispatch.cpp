/*
 * Routes a command sent by a page to its handler and sees that the call gets its reply. Quick
 * commands are answered before the dispatcher returns; others move the whole call into a task on
 * the run time, which answers later. Handlers return either a JSON value or an error text, and a
 * null value stands for success with nothing to report.
 */
#include "dispatch.h"

#include <webshell/runtime.h>

#include "command_names.h"
#include "signin.h"
#include "trusted_page.h"
#include "tts.h"
#include "update.h"
#include "window_commands.h"

namespace virel::shell {

namespace {

using webshell::CommandReply;
using webshell::Json;
using webshell::PageCommandCall;

CommandReply show_gate(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  // The check comes before show, so a page that fails it gets an error and the window stays as it
  // was.
  if (!is_trusted_panel_webview(call)) {
    return std::unexpected("gate: not the application's own page");
  }
  if (auto shown = window->show(); !shown) return std::unexpected(shown.error());
  return Json(nullptr);
}

// Makes the same two checks as show_gate but leaves the window alone; a null reply tells the page
// that both passed.
CommandReply app_ready(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  if (!is_trusted_panel_webview(call)) {
    return std::unexpected("ready: not the application's own page");
  }
  return Json(nullptr);
}

// Each argument has two layers: an error when reading it fails, which ends the command before
// anything is spoken, and an empty optional when it was left out. A missing rate becomes 1.0.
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

// A task command's call moves into a task on the run time, which answers it when the body ends;
// the handler returns at once.
void spawn_task(PageCommandCall& call, CommandReply (*body)(const PageCommandCall&)) {
  // The caller's call is moved from after this, reply included, so the dispatcher must not touch
  // it again and returns straight away.
  webshell::runtime::spawn([call = std::move(call), body]() mutable {
    CommandReply reply = body(call);
    call.reply.answer(std::move(reply));
  });
}

}  // namespace

// False means the name matched no command and the call is still unanswered, so the caller keeps
// responsibility for it. True means it was answered here or handed to a task that will do so.
bool dispatch_page_command(PageCommandCall& call) {
  auto command = match_page_command(call.command);
  if (!command) return false;
  switch (*command) {
    case PageCommand::TtsAvailable:
      call.reply.resolve(Json(tts_available()));
      return true;
    case PageCommand::TtsSpeak:
      call.reply.answer(speak(call));
      return true;
    case PageCommand::TtsStop:
      tts_stop();
      call.reply.resolve(Json(nullptr));
      return true;
    case PageCommand::WindowCtl:
      spawn_task(call, virel_window_ctl);
      return true;
    case PageCommand::OpenWindow:
      spawn_task(call, virel_open_window);
      return true;
    case PageCommand::OpenAppWindow:
      call.reply.answer(virel_open_app_window(call));
      return true;
    case PageCommand::UpdateBegin:
      call.reply.answer(virel_update_begin(call));
      return true;
    case PageCommand::UpdateChunk:
      call.reply.answer(virel_update_chunk(call));
      return true;
    case PageCommand::UpdateInstall:
      call.reply.answer(virel_update_install(call));
      return true;
    // Two command names share one handler and behave alike.
    case PageCommand::GateOpen:
    case PageCommand::GateShow:
      call.reply.answer(show_gate(call));
      return true;
    case PageCommand::AppReady:
      call.reply.answer(app_ready(call));
      return true;
    case PageCommand::SigninState:
      call.reply.answer(virel_signin_state(call));
      return true;
    case PageCommand::SigninMint:
      spawn_task(call, virel_signin_mint);
      return true;
    case PageCommand::SigninShare:
      spawn_task(call, virel_signin_share);
      return true;
    case PageCommand::SigninForget:
      // Acts for every admitted page, so it keeps nothing of the caller's window.
      call.window.reset();
      // The window has to be reset before this line, because the call, window included, moves into
      // the task here.
      spawn_task(call, virel_signin_forget);
      return true;
    case PageCommand::SigninForgetHere:
      spawn_task(call, virel_signin_forget_here);
      return true;
  }
  return false;
}

}  // namespace virel::shell
