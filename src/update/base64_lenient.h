#pragma once
// The forgiving base64 reader for installer chunks sent by the page.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace virel::shell {

struct BadBase64 {
  std::size_t offset;  // of the first byte outside the alphabet
};

// Standard alphabet; blanks (tab, line feed, carriage return, space) are skipped, the first
// "=" ends the text, and bits left over at the end are dropped.
std::expected<std::vector<std::uint8_t>, BadBase64> decode_base64_lenient(std::string_view text);

}  // namespace virel::shell
