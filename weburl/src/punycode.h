// Punycode (RFC 3492): the part of an "xn--" label after the prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weburl {

std::optional<std::vector<uint32_t>> punycode_decode(std::string_view input);
std::optional<std::string> punycode_encode(const std::vector<uint32_t>& code_points);

}  // namespace weburl
