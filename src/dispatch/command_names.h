#pragma once
// The page commands the shell itself answers, by their exact names.
#include <optional>
#include <string_view>

namespace virel::shell {

enum class PageCommand {
  TtsStop,
  TtsSpeak,
  TtsAvailable,
  GateOpen,
  GateShow,
  AppReady,
  WindowCtl,
  OpenWindow,
  SigninMint,
  UpdateBegin,
  UpdateChunk,
  SigninShare,
  SigninState,
  SigninForget,
  UpdateInstall,
  OpenAppWindow,
  SigninForgetHere,
};

// Sync commands answer inside the handler on the main thread; task commands answer from the
// run time, and pool tasks also do their blocking work on its blocking pool.
enum class CommandMode { Sync, Task, Pool };

// Exact byte match: no case folding, no trimming, no prefixes.
std::optional<PageCommand> match_page_command(std::string_view name);

CommandMode command_mode(PageCommand command);

}  // namespace virel::shell
