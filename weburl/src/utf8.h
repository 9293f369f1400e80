// UTF-8 helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace weburl {

bool is_valid_utf8(std::string_view input);
// Replaces each ill-formed sequence with U+FFFD, as a UTF-8 decoder does.
std::string repair_utf8(std::string_view input);

// Decodes the code point at `at` of well-formed text and returns its length.
size_t decode_code_point(std::string_view text, size_t at, uint32_t& code_point);
void append_utf8(std::string& out, uint32_t code_point);

std::vector<uint32_t> to_code_points(std::string_view text);
std::string to_utf8(const std::vector<uint32_t>& code_points);

}  // namespace weburl
