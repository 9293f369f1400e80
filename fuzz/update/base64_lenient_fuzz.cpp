// The fast decoder against the plain one-character-at-a-time reading of the same rules: the
// quad shortcut must never change what a text decodes to, or where it fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "update/base64_lenient.h"

namespace {

// Collects six bits per character and writes a byte once eight are there. For "TQ==", T (19) and Q
// (16) give 19 * 64 + 16 = 1232; shifted right by the 4 spare bits that is 77, and the spare bits
// are dropped at '='.
std::optional<std::vector<std::uint8_t>> plain_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t pending = 0;
  int bits = 0;
  for (unsigned char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      continue;
    } else if (c == '=') {
      // The first '=' ends the text: nothing after it is read, not even characters that would
      // otherwise fail.
      break;
    } else {
      return std::nullopt;
    }
    // At most 6 unwritten bits are carried over, so 16 bits are ample and the mask only sheds bits
    // already written.
    pending = (pending << 6 | static_cast<std::uint32_t>(v)) & 0xFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(pending >> bits));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto fast = virel::shell::decode_base64_lenient(text);
  const auto plain = plain_decode(text);
  if (fast.has_value() != plain.has_value()) std::abort();
  if (fast && *fast != *plain) std::abort();
  // Four characters give at most three bytes, and whitespace or padding only lowers that.
  if (fast && fast->size() > size * 3 / 4) std::abort();
  // A failure must point at a character inside the text, so empty input may not fail.
  if (!fast && (fast.error().offset >= size)) std::abort();
  return 0;
}
