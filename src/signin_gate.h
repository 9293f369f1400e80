#pragma once
// The shell's view of the shared sign-in switch and its log lines.
#include <string_view>

namespace virel::shell {

bool signin_gate_on();

// One "[virel-signin] " line on standard error.
void log_signin(std::string_view line);

}  // namespace virel::shell
