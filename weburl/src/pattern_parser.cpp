/*
 * Turns a pattern string into parts and parts back into a normalized pattern string. The tokenizer
 * splits the input into tokens closed by an End token, and the parser walks them once, gathering
 * literal text until a group or the end forces it out as a part. Literal text, prefixes and
 * suffixes pass through the caller's encoding callback before they are stored. The generator works
 * from those encoded parts and adds braces or escapes where plain output would be read
 * differently. Errors travel as unexpected values and end the parse at the first one.
 */
#include "pattern_parser.h"

#include <optional>

#include "code_points.h"
#include "utf8.h"

namespace weburl {

namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  PatternErrorOr<std::vector<Token>> run();

 private:
  void get_next_code_point() { next_index_ += decode_code_point(input_, next_index_, code_point_); }
  void seek_and_get_next_code_point(size_t index) {
    next_index_ = index;
    get_next_code_point();
  }
  // index_ marks the start of the current token and is recorded before it moves on. The value may
  // start later than the token: for ":id" the index is that of the colon, but the value is "id".
  void add_token(TokenType type, size_t next_position, size_t value_position, size_t value_length) {
    tokens_.push_back({type, index_, std::string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_with_default_length(TokenType type, size_t next_position, size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }
  // Strict stops the run here. Lenient records an InvalidChar token and resumes at next_position,
  // which must lie beyond index_ or run() would loop forever.
  std::expected<void, PatternError> tokenizing_error(size_t next_position, size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) return pattern_error("invalid pattern syntax");
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return {};
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  size_t index_ = 0;
  size_t next_index_ = 0;
  uint32_t code_point_ = 0;
};

PatternErrorOr<std::vector<Token>> Tokenizer::run() {
  while (index_ < input_.size()) {
    seek_and_get_next_code_point(index_);
    if (code_point_ == '*') {
      add_token_with_default_position_and_length(TokenType::Asterisk);
      continue;
    }
    if (code_point_ == '+' || code_point_ == '?') {
      add_token_with_default_position_and_length(TokenType::OtherModifier);
      continue;
    }
    if (code_point_ == '\\') {
      if (index_ == input_.size() - 1) {
        if (auto r = tokenizing_error(next_index_, index_); !r) return std::unexpected(r.error());
        continue;
      }
      // The value starts after the backslash, so an escaped colon yields just ":" and is plain
      // text to the parser.
      size_t escaped_index = next_index_;
      get_next_code_point();
      add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
      continue;
    }
    if (code_point_ == '{') {
      add_token_with_default_position_and_length(TokenType::Open);
      continue;
    }
    if (code_point_ == '}') {
      add_token_with_default_position_and_length(TokenType::Close);
      continue;
    }
    if (code_point_ == ':') {
      size_t name_position = next_index_;
      size_t name_start = name_position;
      while (name_position < input_.size()) {
        seek_and_get_next_code_point(name_position);
        // The code point that ends the name is left unconsumed. In ":id/x" name_position stops at
        // 3, and the slash is read as the next token.
        if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
        name_position = next_index_;
      }
      if (name_position <= name_start) {
        if (auto r = tokenizing_error(name_start, index_); !r) return std::unexpected(r.error());
        continue;
      }
      add_token_with_default_length(TokenType::Name, name_position, name_start);
      continue;
    }
    if (code_point_ == '(') {
      // Finds the matching parenthesis by counting depth. Only ASCII is accepted, a leading "?" is
      // refused, and an inner "(" must be followed by "?", so nested capturing groups fail and
      // each token stands for one group.
      int depth = 1;
      size_t regexp_position = next_index_;
      size_t regexp_start = regexp_position;
      bool failed = false;
      while (regexp_position < input_.size()) {
        seek_and_get_next_code_point(regexp_position);
        if (code_point_ >= 0x80 || (regexp_position == regexp_start && code_point_ == '?')) {
          failed = true;
          break;
        }
        if (code_point_ == '\\') {
          if (regexp_position == input_.size() - 1) {
            failed = true;
            break;
          }
          get_next_code_point();
          if (code_point_ >= 0x80) {
            failed = true;
            break;
          }
          // The escaped pair is stepped over as a unit, so an escaped parenthesis does not change
          // the depth.
          regexp_position = next_index_;
          continue;
        }
        if (code_point_ == ')') {
          if (--depth == 0) {
            regexp_position = next_index_;
            break;
          }
        } else if (code_point_ == '(') {
          ++depth;
          if (regexp_position == input_.size() - 1) {
            failed = true;
            break;
          }
          size_t temporary_position = next_index_;
          get_next_code_point();
          if (code_point_ != '?') {
            failed = true;
            break;
          }
          // The "?" was only peeked at; going back lets the loop scan it as ordinary content.
          next_index_ = temporary_position;
        }
        regexp_position = next_index_;
      }
      // For "()" the sum is 2 - 1 - 1 = 0, an empty expression. Depth is tested first, so for a
      // lone "(" the unsigned subtraction, which would wrap, is not evaluated.
      if (failed || depth != 0 || regexp_position - regexp_start - 1 == 0) {
        if (auto r = tokenizing_error(regexp_start, index_); !r) return std::unexpected(r.error());
        continue;
      }
      add_token(TokenType::Regexp, regexp_position, regexp_start,
                regexp_position - regexp_start - 1);
      continue;
    }
    add_token_with_default_position_and_length(TokenType::Char);
  }
  // The parser reads tokens_[index_] without a bounds check and depends on this last token to stop
  // it.
  add_token_with_default_length(TokenType::End, index_, index_);
  return std::move(tokens_);
}

std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// With "/" as delimiter this gives "[^\/]+?". The parser compares expressions with this exact
// text, and the generator prints it, so both must build it here.
std::string segment_wildcard_regexp(const PartOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

constexpr std::string_view kFullWildcardRegexp = ".*";

class PatternParser {
 public:
  // The segment expression is built from the parameter because options_ is declared later and not
  // yet initialized at that point.
  PatternParser(std::vector<Token> tokens, const PartOptions& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)),
        options_(options) {}

  PatternErrorOr<std::vector<Part>> run();

 private:
  using Status = std::expected<void, PatternError>;

  const Token* try_consume(TokenType type) {
    if (tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (auto t = try_consume(TokenType::OtherModifier)) return t;
    return try_consume(TokenType::Asterisk);
  }
  // After a name an asterisk is left alone, so it can be taken as the modifier: ":a*" is a
  // repeated named group, not a name followed by a wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name) {
    const Token* t = try_consume(TokenType::Regexp);
    if (!name && !t) t = try_consume(TokenType::Asterisk);
    return t;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* t = try_consume(TokenType::Char);
      if (!t) t = try_consume(TokenType::EscapedChar);
      if (!t) break;
      result += t->value;
    }
    return result;
  }
  Status maybe_add_part_from_pending_fixed_value();
  Status add_part(std::string prefix, const Token* name, const Token* regexp_or_wildcard,
                  std::string suffix, const Token* modifier);

  std::vector<Token> tokens_;
  EncodingCallback encode_;
  std::string segment_wildcard_regexp_;
  PartOptions options_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  size_t index_ = 0;
  int next_numeric_name_ = 0;
};

// Adjacent literals reach the callback as one string. Callers flush before adding another part,
// which keeps parts in pattern order.
PatternParser::Status PatternParser::maybe_add_part_from_pending_fixed_value() {
  if (pending_fixed_value_.empty()) return {};
  auto encoded = encode_(pending_fixed_value_);
  if (!encoded) return std::unexpected(encoded.error());
  pending_fixed_value_.clear();
  parts_.push_back({PartType::FixedText, std::move(*encoded), Modifier::None, {}, {}, {}});
  return {};
}

PatternParser::Status PatternParser::add_part(std::string prefix, const Token* name,
                                              const Token* regexp_or_wildcard, std::string suffix,
                                              const Token* modifier_token) {
  Modifier modifier = Modifier::None;
  if (modifier_token) {
    modifier = modifier_token->value == "?"   ? Modifier::Optional
               : modifier_token->value == "*" ? Modifier::ZeroOrMore
                                              : Modifier::OneOrMore;
  }
  // Braces without a group or modifier only delimit text, so "a{b}c" becomes the single text
  // "abc". The suffix is empty here, as consume_text() took the whole run as prefix.
  if (!name && !regexp_or_wildcard && modifier == Modifier::None) {
    pending_fixed_value_ += prefix;
    return {};
  }
  if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return r;
  if (!name && !regexp_or_wildcard) {
    if (prefix.empty()) return {};
    auto encoded = encode_(prefix);
    if (!encoded) return std::unexpected(encoded.error());
    parts_.push_back({PartType::FixedText, std::move(*encoded), modifier, {}, {}, {}});
    return {};
  }
  std::string regexp_value;
  if (!regexp_or_wildcard) {
    regexp_value = segment_wildcard_regexp_;
  } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
    regexp_value = kFullWildcardRegexp;
  } else {
    regexp_value = regexp_or_wildcard->value;
  }
  PartType type = PartType::Regexp;
  // The comparison is textual, so a handwritten "(.*)" becomes the same part type as "*". The
  // value is cleared because the type now says it all.
  if (regexp_value == segment_wildcard_regexp_) {
    type = PartType::SegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == kFullWildcardRegexp) {
    type = PartType::FullWildcard;
    regexp_value.clear();
  }
  std::string part_name;
  if (name) {
    part_name = name->value;
  } else {
    part_name = std::to_string(next_numeric_name_++);
  }
  for (const Part& p : parts_) {
    if (p.type != PartType::FixedText && p.name == part_name) {
      return pattern_error("duplicate group name \"" + part_name + "\"");
    }
  }
  auto encoded_prefix = encode_(prefix);
  if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
  auto encoded_suffix = encode_(suffix);
  if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
  parts_.push_back({type, std::move(regexp_value), modifier, std::move(part_name),
                    std::move(*encoded_prefix), std::move(*encoded_suffix)});
  return {};
}

PatternErrorOr<std::vector<Part>> PatternParser::run() {
  while (index_ < tokens_.size()) {
    const Token* char_token = try_consume(TokenType::Char);
    const Token* name_token = try_consume(TokenType::Name);
    const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
    if (name_token || regexp_or_wildcard) {
      std::string prefix = char_token ? char_token->value : "";
      // A character becomes the group's prefix only if it is the component's own. In a pathname,
      // "/foo/:id" gives text "/foo" and prefix "/", while in "/a:id" the "a" stays in the text.
      // Escaped characters never get here, so an escaped slash is not a prefix either.
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return std::unexpected(r.error());
      const Token* modifier = try_consume_modifier();
      if (auto r = add_part(std::move(prefix), name_token, regexp_or_wildcard, "", modifier); !r) {
        return std::unexpected(r.error());
      }
      continue;
    }
    const Token* fixed = char_token;
    if (!fixed) fixed = try_consume(TokenType::EscapedChar);
    if (fixed) {
      pending_fixed_value_ += fixed->value;
      continue;
    }
    if (try_consume(TokenType::Open)) {
      std::string prefix = consume_text();
      const Token* name = try_consume(TokenType::Name);
      const Token* regexp = try_consume_regexp_or_wildcard(name);
      std::string suffix = consume_text();
      if (!try_consume(TokenType::Close)) return pattern_error("unclosed group in pattern");
      const Token* modifier = try_consume_modifier();
      if (auto r = add_part(std::move(prefix), name, regexp, std::move(suffix), modifier); !r) {
        return std::unexpected(r.error());
      }
      continue;
    }
    // Flushes trailing text before End. Any other token left at this point, such as a stray "}" or
    // a modifier with nothing to modify, is an error.
    if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return std::unexpected(r.error());
    if (!try_consume(TokenType::End)) return pattern_error("invalid pattern syntax");
  }
  return std::move(parts_);
}

const char* modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::Optional:
      return "?";
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

bool first_is_name_code_point(std::string_view text) {
  if (text.empty()) return false;
  uint32_t cp;
  decode_code_point(text, 0, cp);
  // Passes false for first because the question is whether the text would extend a name already
  // begun, where digits count too.
  return is_valid_name_code_point(cp, false);
}

}  // namespace

PatternErrorOr<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

PatternErrorOr<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                       const PartOptions& options,
                                                       EncodingCallback encode) {
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

std::string escape_pattern_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PartOptions& options) {
  std::string result;
  for (size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
      }
      continue;
    }
    // Generated names start with a digit, which a written name cannot, so the first character
    // tells them apart. Group names are never empty.
    bool custom_name = !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare name would swallow what follows: ":id" before the text "x" must become "{:id}x". An
    // unnamed group after it would be read as the name's expression or modifier. A following named
    // group is harmless, since its colon or brace ends the name.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping = first_is_name_code_point(next->value);
      } else {
        needs_grouping = is_ascii_digit(next->name[0]);
      }
    }
    // Without braces, a slash ending the previous text would be read back as this group's prefix.
    // "/{:id}?" keeps the slash mandatory, whereas "/:id?" makes it optional along with the group.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // A bare "*" right after an unmodified group would be read as that group's modifier, so two
      // wildcards in a row print as "*(.*)".
      if (!custom_name &&
          (!previous || previous->type == PartType::FixedText ||
           previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    // Inside the braces, the backslash ends the name: name "a" with suffix "b" prints as "{:a\b}",
    // not as a group named "ab".
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        first_is_name_code_point(part.suffix)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace weburl
