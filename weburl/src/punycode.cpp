// Punycode (RFC 3492), the encoding of "xn--" labels.
#include "punycode.h"

namespace weburl {

namespace {

constexpr uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialN = 128, kInitialBias = 72;

// Picks the bias for the next variable-length number from the delta just coded. Encoder and
// decoder have to pass the same three values, or their digit thresholds drift apart. With delta
// 745, 6 points and first set, delta becomes 1, the loop is skipped, and 36 * 1 / 39 gives 0.
uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTmin) * kTmax) / 2) {
    delta /= kBase - kTmin;
    k += kBase;
  }
  return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
}

// The result lies between 1 and 26, so kBase - t is at least 10 and can serve as divisor and
// weight. A digit below the threshold is the last of its number.
uint32_t threshold(uint32_t k, uint32_t bias) {
  return k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
}

char encode_digit(uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

}  // namespace

std::optional<std::vector<uint32_t>> punycode_decode(std::string_view input) {
  std::vector<uint32_t> output;
  size_t basic_end = input.rfind('-');
  size_t in = 0;
  // The delimiter follows basic code points only; one in front of none is a digit, and no
  // digit at that.
  if (basic_end != std::string_view::npos && basic_end > 0) {
    for (size_t i = 0; i < basic_end; ++i) {
      if (static_cast<unsigned char>(input[i]) >= 0x80) return std::nullopt;
      output.push_back(static_cast<unsigned char>(input[i]));
    }
    in = basic_end + 1;
  }
  // For "bcher-kva" the digits 10, 21 and 0 give i = 10 + 21 * 35 + 0 = 745. With count 6 that is
  // 745 / 6 = 124 steps up from 128, so n is 252, and the remainder 1 puts it right after the 'b'.
  uint32_t n = kInitialN, i = 0, bias = kInitialBias;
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
      // Dividing first keeps the test itself from overflowing; w is at least 1.
      if (digit > (UINT32_MAX - i) / w) return std::nullopt;
      i += digit * w;
      uint32_t t = threshold(k, bias);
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

std::optional<std::string> punycode_encode(const std::vector<uint32_t>& input) {
  std::string output;
  for (uint32_t cp : input) {
    if (cp < 0x80) output.push_back(static_cast<char>(cp));
  }
  auto basic = static_cast<uint32_t>(output.size());
  uint32_t handled = basic;
  if (basic > 0) output.push_back('-');
  uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    uint32_t m = UINT32_MAX;
    for (uint32_t cp : input) {
      if (cp >= n && cp < m) m = cp;
    }
    // Code points below n are already written, so delta can jump to m at once: each value skipped
    // stands for handled + 1 places where it could have gone.
    if (m - n > (UINT32_MAX - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (uint32_t cp : input) {
      if (cp < n && ++delta == 0) return std::nullopt;
      if (cp == n) {
        uint32_t q = delta;
        for (uint32_t k = kBase;; k += kBase) {
          uint32_t t = threshold(k, bias);
          if (q < t) break;
          output.push_back(encode_digit(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        output.push_back(encode_digit(q));
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return output;
}

}  // namespace weburl
