/*
 * Validates, repairs, decodes and encodes UTF-8. Validation and repair share utf8_sequence, which
 * applies the strict rules, while decode_code_point trusts its input to be well formed, so outside
 * text should go through repair_utf8 first.
 */
#include "utf8.h"

namespace weburl {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 with `bad` set to the
// length of the maximal ill-formed subpart to replace.
size_t utf8_sequence(std::string_view s, size_t& bad) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  bad = 1;
  if (c < 0x80) return 1;
  size_t need;
  // These bounds apply to the second byte only. The special cases exclude overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i <= need; ++i) {
    // On failure `i` counts the bytes that were still acceptable. For E2 82 41 the check fails at
    // i = 2, so E2 82 is replaced as one unit and 41 is read again as a character.
    if (i >= s.size() || b(i) < lo || b(i) > hi) {
      bad = i;
      return 0;
    }
    // Bytes after the second accept the full continuation range.
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad;
    size_t n = utf8_sequence(input.substr(i), bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repair_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  size_t i = 0;
  while (i < input.size()) {
    size_t bad;
    size_t n = utf8_sequence(input.substr(i), bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // `bad` is at least 1, so the loop always advances.
      i += bad;
    } else {
      out.append(input.substr(i, n));
      i += n;
    }
  }
  return out;
}

// `at` must be less than text.size().
size_t decode_code_point(std::string_view text, size_t at, uint32_t& code_point) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char c = b(0);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // Keeps a sequence cut off by the end of the text from being read past it.
  if (at + n > text.size()) n = text.size() - at;
  code_point = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  for (size_t i = 1; i < n; ++i) code_point = (code_point << 6) | (b(i) & 0x3F);
  return n;
}

// Picks the shortest encoding by range and doesn't check `cp`, so callers must not pass surrogates
// or values above 0x10FFFF.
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

std::vector<uint32_t> to_code_points(std::string_view text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    i += decode_code_point(text, i, cp);
    out.push_back(cp);
  }
  return out;
}

std::string to_utf8(const std::vector<uint32_t>& code_points) {
  std::string out;
  for (uint32_t cp : code_points) append_utf8(out, cp);
  return out;
}

}  // namespace weburl
