#include "dispatch/command_names.h"

namespace virel::shell {

std::optional<PageCommand> match_page_command(std::string_view name) {
  using enum PageCommand;
  // The length picks the few names worth comparing.
  switch (name.size()) {
    case 8:
      if (name == "tts_stop") return TtsStop;
      break;
    case 9:
      if (name == "tts_speak") return TtsSpeak;
      break;
    case 13:
      if (name == "tts_available") return TtsAvailable;
      break;
    case 15:
      if (name == "virel_gate_open") return GateOpen;
      if (name == "virel_gate_show") return GateShow;
      if (name == "virel_app_ready") return AppReady;
      break;
    case 16:
      if (name == "virel_window_ctl") return WindowCtl;
      break;
    case 17:
      if (name == "virel_open_window") return OpenWindow;
      if (name == "virel_signin_mint") return SigninMint;
      break;
    case 18:
      if (name == "virel_update_begin") return UpdateBegin;
      if (name == "virel_update_chunk") return UpdateChunk;
      if (name == "virel_signin_share") return SigninShare;
      if (name == "virel_signin_state") return SigninState;
      break;
    case 19:
      if (name == "virel_signin_forget") return SigninForget;
      break;
    case 20:
      if (name == "virel_update_install") return UpdateInstall;
      break;
    case 21:
      if (name == "virel_open_app_window") return OpenAppWindow;
      break;
    case 24:
      if (name == "virel_signin_forget_here") return SigninForgetHere;
      break;
    default:
      break;
  }
  return std::nullopt;
}

CommandMode command_mode(PageCommand command) {
  using enum PageCommand;
  switch (command) {
    case WindowCtl:
    case OpenWindow:
      return CommandMode::Task;
    case SigninMint:
    case SigninShare:
    case SigninForget:
    case SigninForgetHere:
      return CommandMode::Pool;
    default:
      return CommandMode::Sync;
  }
}

}  // namespace virel::shell
