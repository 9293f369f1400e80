/*
 * Decodes in a single pass: '%' before two hex digits becomes one byte, and other text, a cut-off
 * "%4" included, is copied; "%2541" gives "%41".
 */
#include "percent_encoding.h"

namespace weburl {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '%' && i + 2 < input.size() && is_hex_digit(input[i + 1]) &&
        is_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace weburl
