/*
 * Turns the host text of an address into its serialized form or an error. parse_host picks the
 * route: a leading '[' means IPv6, an opaque host is only checked and percent-encoded, and the
 * rest are domains. A domain takes a quick ASCII path when it can and domain_to_ascii otherwise,
 * and a result whose last label is numeric goes on to the IPv4 parser. No state is kept between
 * calls, and the first error ends the parse.
 */
#include "host_parser.h"

#include <array>
#include <cstdint>
#include <optional>

#include "code_points.h"
#include "percent_encoding.h"

namespace weburl {

namespace {

// Numbers beyond 2^32 all fail the same way, so values saturate there.
constexpr uint64_t kSaturated = uint64_t{1} << 40;

// The IPv4 number parser: decimal, 0x hexadecimal or 0 octal; "" after a prefix is 0.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 16 && is_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // Clamping after each digit keeps the next step, at most 2^40 * 16 + 15, far below the 64-bit
    // limit however long the input is.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  if (input.empty()) return false;
  if (input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;  // the single empty part that splitting "" gives
  }
  size_t dot = input.rfind('.');
  std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Every number form starts with a digit; most names end in a label that does not.
  if (last.empty() || !is_ascii_digit(last[0])) return false;
  // Digits alone settle it even where they do not parse: "a.09" counts as a number, so parse_ipv4
  // then rejects the host instead of letting it pass as a name. The parse below decides the rest:
  // "0x1f" counts, "1a" does not.
  if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, ParseError> parse_ipv4(std::string_view input) {
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  while (true) {
    size_t dot = input.find('.');
    std::string_view part = input.substr(0, dot);
    if (count == 4) return parse_failure("IPv4 address with too many parts");
    auto n = parse_ipv4_number(part);
    if (!n) return parse_failure("IPv4 address with a part that is not a number");
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return parse_failure("IPv4 address part out of range");
  }
  uint64_t last = numbers[count - 1];
  // The last part fills all the bytes the earlier ones leave. "127.1" has count 2, so 1 is tested
  // against 2^24, and 127 << 24 plus 1 prints as 127.0.0.1.
  if (last >= (uint64_t{1} << (8 * (5 - count)))) return parse_failure("IPv4 address out of range");
  uint64_t ipv4 = last;
  for (size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 255);
    if (shift) out.push_back('.');
  }
  return out;
}

std::expected<std::string, ParseError> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  auto invalid = parse_failure("invalid IPv6 address");
  if (c() == ':') {
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':') return invalid;
    pointer += 2;
    // Remembers the index after the "::"; the skipped piece stays zero, so "::" stands for at
    // least one piece.
    compress = ++piece_index;
  }
  while (c() != -1) {
    if (piece_index == 8) return invalid;
    if (c() == ':') {
      if (compress) return invalid;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && c() != -1 && is_hex_digit(static_cast<char>(c()))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(c())));
      ++pointer;
      ++length;
    }
    if (c() == '.') {
      if (length == 0) return invalid;
      // The digits just read as hexadecimal were the first decimal number, so step back and read
      // them again in base 10.
      pointer -= length;
      if (piece_index > 6) return invalid;
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return invalid;
          }
        }
        if (!is_ascii_digit(c())) return invalid;
        while (is_ascii_digit(c())) {
          unsigned number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return invalid;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return invalid;
          ++pointer;
        }
        // Two decimal numbers share a piece, the first moving into the high byte: 192 then 168
        // gives 192 * 256 + 168 = 0xC0A8.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return invalid;
      // The IPv4 tail has stored its own pieces and used up the input, so the store below must be
      // skipped.
      break;
    } else if (c() == ':') {
      ++pointer;
      if (c() == -1) return invalid;
    } else if (c() != -1) {
      return invalid;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Pieces read after the "::" move to the end, last one first, and zeros take their place. For
    // "1::2", *compress is 2 and piece_index 3, so one swap takes the 2 from index 2 to index 7.
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid;
  }

  // Serialize: the first longest run of two or more zero pieces is compressed.
  size_t best_start = 8, best_len = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Strictly greater keeps the first of equal runs. As best_len starts at 1, a lone zero is
    // written out, and best_start then stays 8, which the output loop never reaches.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // After an earlier piece its ':' is already written, so one more completes the "::"; at
      // index 0 both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned digit = (address[i] >> shift) & 15;
      if (digit || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Unlike a domain, this text is neither percent-decoded nor lower-cased, and never tried as IPv4;
// an empty input gives an empty host.
std::expected<std::string, ParseError> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return parse_failure("forbidden code point in host");
  }
  std::string out;
  out.reserve(input.size());
  append_encoded(out, input, kC0ControlSet);
  return out;
}

// The common host: ASCII without percent signs or forbidden code points, only lower-cased.
std::optional<std::string> plain_domain(std::string_view input) {
  if (input.empty()) return std::nullopt;
  std::string out(input.size(), '\0');
  bool plain = true;
  for (size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    plain &= static_cast<unsigned char>(c) < 0x80 && !is_forbidden_domain_code_point(c);
    out[i] = to_ascii_lower(c);
  }
  if (!plain) return std::nullopt;
  return out;
}

}  // namespace

std::expected<std::string, ParseError> parse_host(std::string_view input, HostKind kind) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails here too, so the substr below has two brackets to drop.
    if (input.back() != ']') return parse_failure("unclosed IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (kind == HostKind::Opaque) return parse_opaque_host(input);
  if (auto plain = plain_domain(input)) {
    if (ends_in_a_number(*plain)) return parse_ipv4(*plain);
    return std::move(*plain);
  }
  auto ascii_domain = input.find('%') == std::string_view::npos
                          ? domain_to_ascii(input)
                          : domain_to_ascii(percent_decode(input));
  if (!ascii_domain) return ascii_domain;
  // Tested after the conversion, because decoding can produce digits: "%31.1" becomes "1.1" and
  // then 1.0.0.1.
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return ascii_domain;
}

}  // namespace weburl
