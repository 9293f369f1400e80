#pragma once
// The address the main window starts on: the built-in panel address, or argv[1] when it is an
// https address on the same host.
#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

std::string_view built_in_start_address();

// `argument` is argv[1], when given. When taken it is kept exactly as written.
std::string choose_start_address(std::optional<std::string_view> argument);

}  // namespace virel::shell
