// The constructor string parser: splits "https://*.example.test/path?query#hash" into its
// component patterns as written.
#include <algorithm>

#include "pattern_canonicalize.h"
#include "pattern_matcher.h"
#include "pattern_parser.h"
#include "utf8.h"

namespace weburl {

namespace {

enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done
};

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  PatternErrorOr<PatternInit> run();

 private:
  const Token& safe_token(size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  bool is_non_special_pattern_char(size_t index, std::string_view value) const {
    const Token& t = safe_token(index);
    if (t.value != value) return false;
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
           t.type == TokenType::InvalidChar;
  }
  bool is_char(std::string_view value) const {
    return is_non_special_pattern_char(token_index_, value);
  }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_search_prefix() const {
    if (is_char("?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::Name && previous != TokenType::Regexp &&
           previous != TokenType::Close && previous != TokenType::Asterisk;
  }
  std::string make_component_string() const {
    size_t start = safe_token(component_start_).index;
    size_t end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end - start));
  }
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }
  void change_state(State new_state, size_t skip);
  PatternErrorOr<void> compute_protocol_matches_special_scheme();

  std::string_view input_;
  std::vector<Token> tokens_;
  PatternInit result_;
  size_t component_start_ = 0;
  size_t token_index_ = 0;
  size_t token_increment_ = 1;
  int group_depth_ = 0;
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
};

void ConstructorStringParser::change_state(State new_state, size_t skip) {
  auto in = [](State s, std::initializer_list<State> states) {
    return std::find(states.begin(), states.end(), s) != states.end();
  };
  if (auto* f = field(state_)) *f = make_component_string();
  if (state_ != State::Init && new_state != State::Done) {
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
        in(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
        !result_.hostname) {
      result_.hostname = "";
    }
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                    State::Hostname, State::Port}) &&
        in(new_state, {State::Search, State::Hash}) && !result_.pathname) {
      result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
    }
    if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                    State::Hostname, State::Port, State::Pathname}) &&
        new_state == State::Hash && !result_.search) {
      result_.search = "";
    }
  }
  state_ = new_state;
  token_index_ += skip;
  component_start_ = token_index_;
  token_increment_ = 0;
}

PatternErrorOr<void> ConstructorStringParser::compute_protocol_matches_special_scheme() {
  auto protocol = CompiledComponent::compile(make_component_string(), canonicalize_protocol,
                                             kDefaultPartOptions, false);
  if (!protocol) return std::unexpected(protocol.error());
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol->matches(scheme)) protocol_matches_special_scheme_ = true;
  }
  return {};
}

PatternErrorOr<PatternInit> ConstructorStringParser::run() {
  while (token_index_ < tokens_.size()) {
    token_increment_ = 1;
    if (tokens_[token_index_].type == TokenType::End) {
      if (state_ == State::Init) {
        rewind();
        if (is_char("#")) {
          change_state(State::Hash, 1);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else {
          change_state(State::Pathname, 0);
        }
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == State::Authority) {
        rewind_and_set_state(State::Hostname);
        token_index_ += token_increment_;
        continue;
      }
      change_state(State::Done, 0);
      break;
    }
    if (group_depth_ > 0) {
      if (tokens_[token_index_].type == TokenType::Close) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    if (tokens_[token_index_].type == TokenType::Open) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    switch (state_) {
      case State::Init:
        if (is_char(":")) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_char(":")) {
          if (auto r = compute_protocol_matches_special_scheme(); !r) {
            return std::unexpected(r.error());
          }
          State next = State::Pathname;
          size_t skip = 1;
          if (next_is_authority_slashes()) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        if (is_char("@")) {
          rewind_and_set_state(State::Username);
        } else if (is_char("/") || is_search_prefix() || is_char("#")) {
          rewind_and_set_state(State::Hostname);
        }
        break;
      case State::Username:
        if (is_char(":")) {
          change_state(State::Password, 1);
        } else if (is_char("@")) {
          change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_char("@")) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        if (is_char("[")) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_char("]")) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_char(":") && hostname_ipv6_bracket_depth_ == 0) {
          change_state(State::Port, 1);
        } else if (is_char("/")) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_char("#")) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_char("/")) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_char("#")) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_char("#")) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_char("#")) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    token_index_ += token_increment_;
  }
  if (result_.hostname && !result_.port) result_.port = "";
  return std::move(result_);
}

}  // namespace

PatternErrorOr<PatternInit> parse_constructor_string(std::string_view text) {
  std::string input = is_valid_utf8(text) ? std::string(text) : repair_utf8(text);
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace weburl
