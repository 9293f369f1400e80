/*
 * Checks the lookup from a page command's name to its PageCommand value, and from there to the
 * mode it runs in. The first table holds names that must match, the second names that must not.
 * Matching is exact, so case, blanks and length all count.
 */
#include "dispatch/command_names.h"

#include <gtest/gtest.h>

#include <string>

using virel::shell::CommandMode;
using virel::shell::match_page_command;
using virel::shell::PageCommand;

TEST(CommandNames, EveryShellCommandMatchesByItsExactName) {
  struct Case {
    const char* name;
    PageCommand want;
    CommandMode mode;
  };
  using enum PageCommand;
  // Nothing here walks the enum itself, so a new command is covered only once it has its own row
  // with its mode.
  for (auto c : std::initializer_list<Case>{
           {"tts_stop", TtsStop, CommandMode::Sync},
           {"tts_speak", TtsSpeak, CommandMode::Sync},
           {"tts_available", TtsAvailable, CommandMode::Sync},
           {"virel_gate_open", GateOpen, CommandMode::Sync},
           {"virel_gate_show", GateShow, CommandMode::Sync},
           {"virel_app_ready", AppReady, CommandMode::Sync},
           {"virel_window_ctl", WindowCtl, CommandMode::Task},
           {"virel_open_window", OpenWindow, CommandMode::Task},
           {"virel_signin_mint", SigninMint, CommandMode::Pool},
           {"virel_update_begin", UpdateBegin, CommandMode::Sync},
           {"virel_update_chunk", UpdateChunk, CommandMode::Sync},
           {"virel_signin_share", SigninShare, CommandMode::Pool},
           {"virel_signin_state", SigninState, CommandMode::Sync},
           {"virel_signin_forget", SigninForget, CommandMode::Pool},
           {"virel_update_install", UpdateInstall, CommandMode::Sync},
           {"virel_open_app_window", OpenAppWindow, CommandMode::Sync},
           {"virel_signin_forget_here", SigninForgetHere, CommandMode::Pool},
       }) {
    auto got = match_page_command(c.name);
    // This one is an ASSERT because the next lines dereference the result.
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
    EXPECT_EQ(virel::shell::command_mode(*got), c.mode) << c.name;
  }
}

TEST(CommandNames, NearMissesAndGrantedButUnansweredNamesDoNotMatch) {
  // The rows are std::string so that a name can hold a NUL. The last one is given its length, 8
  // letters plus the NUL, 9 bytes; built from a plain pointer it would end at the NUL and equal
  // "tts_stop", which does match.
  for (const std::string& name : std::initializer_list<std::string>{
           "TTS_STOP",
           "Tts_stop",
           "tts_stop ",
           " tts_stop",
           "tts_sto",
           "tts_stop\n",
           "virel_gate_sho",
           "virel_gate_showx",
           "virel_gate",
           "virel_signin_forget_her",
           "virel_update_",
           "kova_devtools",
           "kova_private_window",
           "kova_set_options",
           "plugin:window|close",
           "",
           std::string("tts_stop\0", 9),
       }) {
    EXPECT_FALSE(match_page_command(name).has_value()) << testing::PrintToString(name);
  }
}
