// Percent-encode sets and percent-decoding, byte by byte on UTF-8 text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace weburl {

// A set of bytes to encode. Bytes from 0x80 up are in every set, so encoding a UTF-8 sequence
// byte by byte is the same as encoding its code point.
class EncodeSet {
 public:
  // The C0 control percent-encode set.
  constexpr EncodeSet() {
    for (unsigned c = 0; c < 0x20; ++c) table_[c] = true;
    for (unsigned c = 0x7f; c < 0x100; ++c) table_[c] = true;
  }
  // This set and the bytes of `extra`.
  constexpr EncodeSet with(std::string_view extra) const {
    EncodeSet out = *this;
    for (char c : extra) out.table_[static_cast<unsigned char>(c)] = true;
    return out;
  }
  constexpr bool contains(unsigned char c) const { return table_[c]; }

 private:
  std::array<bool, 256> table_{};
};

inline constexpr EncodeSet kC0ControlSet;
inline constexpr EncodeSet kFragmentSet = kC0ControlSet.with(" \"<>`");
inline constexpr EncodeSet kQuerySet = kC0ControlSet.with(" \"#<>");
inline constexpr EncodeSet kSpecialQuerySet = kQuerySet.with("'");
inline constexpr EncodeSet kPathSet = kQuerySet.with("?^`{}");
inline constexpr EncodeSet kUserinfoSet = kPathSet.with("/:;=@[\\]^|");

inline void percent_encode_byte(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

inline void append_encoded(std::string& out, unsigned char c, const EncodeSet& set) {
  if (set.contains(c)) {
    percent_encode_byte(out, c);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

inline void append_encoded(std::string& out, std::string_view text, const EncodeSet& set) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (set.contains(c)) {
      out.append(text, start, i - start);
      percent_encode_byte(out, c);
      start = i + 1;
    }
  }
  out.append(text, start, text.size() - start);
}

inline bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string percent_decode(std::string_view input);

}  // namespace weburl
