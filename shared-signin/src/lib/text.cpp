/*
 * Checks and trims UTF-8 text one encoded sequence at a time, with a single strict decoder behind
 * both jobs. Validation walks forward by each decoded length and stops at the first failure;
 * trimming peels white space off the front, then off the back. Nothing is copied: the trimmed
 * result is a view into the caller's bytes, which must outlive it.
 */
#include "lib/text.h"

#include <cstdint>
#include <optional>

namespace virel::signin {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the sequence that starts at `at`; none when it is not well-formed.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t b = byte(at + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms: E0 80 80 decodes to 0, below its minimum
  // of 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto d = decode_at(text, at);
    if (!d) return false;
    at += d->length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto d = decode_at(text, 0);
    if (!d || !is_white_space(d->code_point)) break;
    text.remove_prefix(d->length);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the start of the last sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const auto d = decode_at(text, start);
    // A sequence that ends before the text does means stray continuation bytes follow it, so a
    // space followed by 0x80 is kept.
    if (!d || start + d->length != text.size() || !is_white_space(d->code_point)) break;
    text.remove_suffix(d->length);
  }
  return text;
}

}  // namespace virel::signin
