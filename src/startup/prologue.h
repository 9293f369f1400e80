#pragma once
// The text that runs first in the main window's top frame: the panel address and boot
// language as page globals, then the page scripts.
#include <string>
#include <string_view>

namespace virel::shell {

// `text` in double quotes, escaped so that the page reads back exactly `text`.
std::string js_string_literal(std::string_view text);

std::string page_prologue(std::string_view start_address, std::string_view boot_language,
                          std::string_view page_scripts);

}  // namespace virel::shell
