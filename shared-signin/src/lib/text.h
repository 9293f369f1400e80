#pragma once

#include <string_view>

namespace virel::signin {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view text);

// Drops Unicode white space (the White_Space property) at both ends. Bytes that do not decode
// are not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace virel::signin
