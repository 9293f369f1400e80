#pragma once

#include <string_view>

namespace virel::shell {

// The desktop bridge followed by the scope guard, the text every window's initialization script
// carries after its prologue.
std::string_view page_scripts_text();

}  // namespace virel::shell
