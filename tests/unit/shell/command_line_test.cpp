/*
 * Checks which action the program's arguments select. One table hands whole argument vectors to
 * choose_command_line_action and compares the single action it returns, so the rows also settle
 * what happens when several flags are present.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using virel::shell::choose_command_line_action;
using virel::shell::CommandLineAction;

TEST(CommandLine, FlagsCountAsWholeArgumentsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    CommandLineAction want;
  };
  // An argument counts only when it equals a flag byte for byte: "--virel-signout=1" and "
  // --virel-signout" both give None. Position does not matter, not even the first place, where the
  // program name usually stands. The last row is an empty vector, so the function may not assume
  // that a first argument exists.
  for (const auto& c : std::initializer_list<Case>{
           {{"virel-mapquill"}, CommandLineAction::None},
           {{"virel-mapquill", "--virel-signout"}, CommandLineAction::Signout},
           {{"virel-mapquill", "--virel-signin-state"}, CommandLineAction::SigninState},
           // The state report wins over sign-out, in either order.
           {{"virel-mapquill", "--virel-signout", "--virel-signin-state"},
            CommandLineAction::SigninState},
           {{"virel-mapquill", "--virel-signin-state", "--virel-signout"},
            CommandLineAction::SigninState},
           // After an address argument, and as the program's own name.
           {{"virel-mapquill", "https://app.virel.test/", "--virel-signout"},
            CommandLineAction::Signout},
           {{"--virel-signout"}, CommandLineAction::Signout},
           // Not flags: a value after '=', capitals, a longer word, leading blank.
           {{"virel-mapquill", "--virel-signout=1"}, CommandLineAction::None},
           {{"virel-mapquill", "--VIREL-SIGNOUT"}, CommandLineAction::None},
           {{"virel-mapquill", "--virel-signin-state-x"}, CommandLineAction::None},
           {{"virel-mapquill", " --virel-signout"}, CommandLineAction::None},
           {{}, CommandLineAction::None},
       }) {
    EXPECT_EQ(choose_command_line_action(c.args), c.want) << testing::PrintToString(c.args);
  }
}
