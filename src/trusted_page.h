#pragma once
// The trusted page: the web view labelled "main" showing an https page on the host of the
// built-in start address (never argv[1]'s).
#include <optional>
#include <string_view>

namespace virel::shell {

// `address` is the web view's current address; none when it could not be read.
bool is_trusted_panel_address(std::string_view label, std::optional<std::string_view> address);

}  // namespace virel::shell
