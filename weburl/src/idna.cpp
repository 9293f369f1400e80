// Domain to ASCII. An all-ASCII domain is only lower-cased, as browsers do. In other domains
// ASCII labels are lower-cased too (all that UTS #46 does to them when hyphens and STD3 rules
// are not checked), "xn--" labels are checked by decoding them and encoding the result again,
// and labels with other code points go to libidn2.
#include <idn2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "code_points.h"
#include "host_parser.h"
#include "percent_encoding.h"

namespace weburl {

namespace {

std::unexpected<ParseError> failure(const char* message) {
  return std::unexpected(ParseError{message});
}

using IdnText = std::unique_ptr<char, decltype([](char* p) { idn2_free(p); })>;

// Punycode (RFC 3492) decoding of the part after "xn--".
std::optional<std::vector<uint32_t>> punycode_decode(std::string_view input) {
  constexpr uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
  std::vector<uint32_t> output;
  size_t basic_end = input.rfind('-');
  size_t start = 0;
  if (basic_end != std::string_view::npos) {
    for (size_t i = 0; i < basic_end; ++i) {
      if (static_cast<unsigned char>(input[i]) >= 0x80) return std::nullopt;
      output.push_back(static_cast<unsigned char>(input[i]));
    }
    start = basic_end + 1;
  }
  auto adapt = [&](uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTmin) * kTmax) / 2) {
      delta /= kBase - kTmin;
      k += kBase;
    }
    return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
  };
  uint32_t n = 128, i = 0, bias = 72;
  size_t in = start;
  while (in < input.size()) {
    uint32_t oldi = i, w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      char c = input[in++];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0') + 26;
      } else if (c >= 'a' && c <= 'z') {
        digit = static_cast<uint32_t>(c - 'a');
      } else if (c >= 'A' && c <= 'Z') {
        digit = static_cast<uint32_t>(c - 'A');
      } else {
        return std::nullopt;
      }
      if (digit > (UINT32_MAX - i) / w) return std::nullopt;
      i += digit * w;
      uint32_t t = k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
      if (digit < t) break;
      if (w > UINT32_MAX / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    auto count = static_cast<uint32_t>(output.size() + 1);
    bias = adapt(i - oldi, count, oldi == 0);
    if (i / count > UINT32_MAX - n) return std::nullopt;
    n += i / count;
    i %= count;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    output.insert(output.begin() + i, n);
    ++i;
  }
  return output;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// libidn2's non-transitional mode adds the IDNA2008 code point checks, which refuse symbols
// that UTS #46 admits; its transitional mode applies only the UTS #46 rules. The two modes
// differ only on the deviation characters, so those labels take the non-transitional mode.
bool has_deviation(std::string_view label) {
  for (std::string_view d :
       {"\xC3\x9F", "\xCF\x82", "\xE2\x80\x8C", "\xE2\x80\x8D", "\xE1\xBA\x9E"}) {
    if (label.find(d) != std::string_view::npos) return true;
  }
  return false;
}

// UTS #46 processing of one label with code points beyond ASCII.
std::expected<std::string, ParseError> map_unicode_label(std::string label) {
  // Capital sharp s maps to sharp s in current Unicode; libidn2's older tables map it to "ss".
  for (size_t at; (at = label.find("\xE1\xBA\x9E")) != std::string::npos;) {
    label.replace(at, 3, "\xC3\x9F");
  }
  int flags = IDN2_NFC_INPUT | (has_deviation(label) ? IDN2_NONTRANSITIONAL : IDN2_TRANSITIONAL);
  char* out = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(label.c_str()),
                          reinterpret_cast<uint8_t**>(&out), flags);
  IdnText owned(out);
  if (rc != IDN2_OK) return failure("invalid international domain name");
  return std::string(out);
}

// A lower-cased "xn--" label must decode to a label that is already in its processed form.
bool is_valid_ace_label(std::string_view label) {
  auto decoded = punycode_decode(label.substr(4));
  if (!decoded || decoded->empty()) return false;
  bool ascii = true;
  for (uint32_t cp : *decoded) ascii = ascii && cp < 0x80;
  if (ascii) return false;
  std::string unicode;
  for (uint32_t cp : *decoded) append_utf8(unicode, cp);
  auto again = map_unicode_label(unicode);
  return again && *again == label;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// The full stops that UTS #46 maps to '.': U+3002, U+FF0E, U+FF61.
std::string map_full_stops(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (size_t i = 0; i < domain.size(); ++i) {
    std::string_view rest = domain.substr(i);
    if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") ||
        rest.starts_with("\xEF\xBD\xA1")) {
      out.push_back('.');
      i += 2;
    } else {
      out.push_back(domain[i]);
    }
  }
  return out;
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string result;
  if (ascii) {
    result.resize(domain.size());
    for (size_t i = 0; i < domain.size(); ++i) result[i] = to_ascii_lower(domain[i]);
  } else {
    if (!is_valid_utf8(domain)) return failure("invalid international domain name");
    std::string mapped = map_full_stops(domain);
    std::string_view rest = mapped;
    result.reserve(mapped.size());
    while (true) {
      size_t dot = rest.find('.');
      std::string_view label = rest.substr(0, dot);
      bool label_ascii = true;
      for (char c : label) label_ascii = label_ascii && static_cast<unsigned char>(c) < 0x80;
      if (label_ascii) {
        size_t start = result.size();
        for (char c : label) result.push_back(to_ascii_lower(c));
        std::string_view lowered = std::string_view(result).substr(start);
        if (starts_with_ace_prefix(lowered) && !is_valid_ace_label(lowered)) {
          return failure("invalid international domain name");
        }
      } else if (starts_with_ace_prefix(label)) {
        return failure("invalid international domain name");
      } else {
        auto processed = map_unicode_label(std::string(label));
        if (!processed) return processed;
        result += *processed;
      }
      if (dot == std::string_view::npos) break;
      result.push_back('.');
      rest.remove_prefix(dot + 1);
    }
  }
  for (char c : result) {
    if (is_forbidden_domain_code_point(c)) return failure("forbidden code point in domain");
  }
  if (result.empty()) return failure("empty domain");
  return result;
}

}  // namespace weburl
