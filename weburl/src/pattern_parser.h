// The pattern tokenizer, the pattern string parser into parts, and the pattern string generator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weburl/url_pattern.h"

namespace weburl {

inline std::unexpected<PatternError> pattern_error(std::string message) {
  return std::unexpected(PatternError{std::move(message)});
}

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

struct Token {
  TokenType type;
  size_t index;  // byte offset of the token in the input
  std::string value;
};

enum class TokenizePolicy { Strict, Lenient };

PatternErrorOr<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// The delimiter and prefix code points ("" for none) of a component.
struct PartOptions {
  std::string_view delimiter;
  std::string_view prefix;
};

inline constexpr PartOptions kDefaultPartOptions{"", ""};
inline constexpr PartOptions kHostnamePartOptions{".", ""};
inline constexpr PartOptions kPathnamePartOptions{"/", "/"};

using EncodingCallback = PatternErrorOr<std::string> (*)(std::string_view);

PatternErrorOr<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                       const PartOptions& options,
                                                       EncodingCallback encode);

std::string generate_pattern_string(const std::vector<Part>& parts, const PartOptions& options);

std::string escape_pattern_string(std::string_view input);

// ID_Start / ID_Continue with '$', '_' and the joiners, as for script identifiers.
bool is_valid_name_code_point(uint32_t code_point, bool first);

}  // namespace weburl
