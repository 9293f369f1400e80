// The basic URL parser as a state machine over the bytes of UTF-8 input. Every byte from 0x80 up
// is percent-encoded or handed to the host parser whole, so working on bytes gives the same
// result as working on code points.
#include "url_parser.h"

#include <string>

#include "code_points.h"
#include "host_parser.h"
#include "percent_encoding.h"
#include "utf8.h"

namespace weburl {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "https" || scheme == "http" || scheme == "file" || scheme == "wss" ||
         scheme == "ws" || scheme == "ftp";
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

void UrlParser::set_scheme(Url& url, std::string_view scheme) {
  url.scheme_ = scheme;
  url.special_ = is_special_scheme(scheme);
}

void UrlParser::set_opaque_path(Url& url, std::string_view path) {
  url.path_ = path;
  url.opaque_path_ = true;
}

void UrlParser::clear_path(Url& url) {
  url.path_.clear();
  url.opaque_path_ = false;
}

void UrlParser::set_username(Url& url, std::string_view username) {
  url.username_.clear();
  append_encoded(url.username_, username, kUserinfoSet);
}

void UrlParser::set_password(Url& url, std::string_view password) {
  url.password_.clear();
  append_encoded(url.password_, password, kUserinfoSet);
}

namespace {

constexpr int kEof = -1;

bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

bool is_double_dot(std::string_view s) {
  auto dot = [](std::string_view p) { return is_single_dot(p); };
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && dot(s.substr(1))) || (dot(s.substr(0, 3)) && s[3] == '.');
    case 6:
      return dot(s.substr(0, 3)) && dot(s.substr(3));
    default:
      return false;
  }
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

class ParserRun {
 public:
  ParserRun(std::string_view input, const Url* base, Url& url,
            std::optional<ParserState> state_override)
      : input_(input), base_(base), url_(url), override_(state_override) {}

  std::expected<void, ParseError> run();

 private:
  using Result = std::expected<void, ParseError>;
  static std::unexpected<ParseError> failure(const char* message) {
    return std::unexpected(ParseError{message});
  }

  int at(ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<size_t>(i)])
               : kEof;
  }
  // The input after the current byte.
  std::string_view remaining() const {
    auto next = static_cast<size_t>(pointer_ + 1);
    return next < input_.size() ? input_.substr(next) : std::string_view{};
  }
  std::string_view from_pointer() const {
    auto p = static_cast<size_t>(pointer_);
    return p < input_.size() ? input_.substr(p) : std::string_view{};
  }

  bool special() const { return url_.special_; }
  bool includes_credentials() const { return !url_.username_.empty() || !url_.password_.empty(); }
  void set_host(std::string host) {
    url_.host_ = std::move(host);
    url_.has_host_ = true;
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.has_host_ = base_->has_host_;
    url_.port_ = base_->port_;
  }
  void set_query_empty() {
    url_.query_.clear();
    url_.has_query_ = true;
  }
  void set_fragment_empty() {
    url_.fragment_.clear();
    url_.has_fragment_ = true;
  }
  void clear_query() {
    url_.query_.clear();
    url_.has_query_ = false;
  }

  // Path helpers on the serialized form: each segment is "/" followed by its text.
  bool path_empty() const { return url_.path_.empty(); }
  bool path_single() const {
    return !url_.path_.empty() && url_.path_.find('/', 1) == std::string::npos;
  }
  static std::string_view first_segment(const std::string& path) {
    if (path.empty()) return {};
    std::string_view p = path;
    return p.substr(1, p.find('/', 1) - 1);
  }
  void append_segment(std::string_view segment) {
    url_.path_.push_back('/');
    url_.path_ += segment;
  }
  void shorten_path() {
    if (url_.scheme_ == "file" && path_single() &&
        is_normalized_windows_drive_letter(first_segment(url_.path_))) {
      return;
    }
    if (!url_.path_.empty()) url_.path_.erase(url_.path_.rfind('/'));
  }

  Result scheme_state(int c);
  Result authority_state(int c);
  Result host_state(int c);
  Result port_state(int c);
  Result file_host_state(int c);
  void path_state(int c);

  std::string_view input_;
  const Url* base_;
  Url& url_;
  std::optional<ParserState> override_;
  ParserState state_ = ParserState::SchemeStart;
  std::string buffer_;
  ptrdiff_t pointer_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool done_ = false;  // a state override asked to return
};

std::expected<void, ParseError> UrlParser::run(std::string_view input, const Url* base, Url& url,
                                               std::optional<ParserState> state_override) {
  // Leading and trailing C0 controls and spaces go when parsing from scratch; tabs and new
  // lines go everywhere; ill-formed UTF-8 becomes U+FFFD.
  if (!state_override) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  std::string cleaned;
  bool has_tab = false, ascii = true;
  for (char c : input) {
    has_tab = has_tab || is_tab_or_newline(c);
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (has_tab) {
    cleaned.reserve(input.size());
    for (char c : input) {
      if (!is_tab_or_newline(c)) cleaned.push_back(c);
    }
    input = cleaned;
  }
  if (!ascii && !is_valid_utf8(input)) {
    cleaned = repair_utf8(input);
    input = cleaned;
  }
  return ParserRun(input, base, url, state_override).run();
}

ParserRun::Result ParserRun::scheme_state(int c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
    return {};
  }
  if (c == ':') {
    bool buffer_special = is_special_scheme(buffer_);
    if (override_) {
      if (special() != buffer_special) {
        done_ = true;
        return {};
      }
      if ((includes_credentials() || url_.port_) && buffer_ == "file") {
        done_ = true;
        return {};
      }
      if (url_.scheme_ == "file" && url_.has_host_ && url_.host_.empty()) {
        done_ = true;
        return {};
      }
    }
    url_.scheme_ = buffer_;
    url_.special_ = buffer_special;
    if (override_) {
      if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
      done_ = true;
      return {};
    }
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = ParserState::File;
    } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
      state_ = ParserState::SpecialRelativeOrAuthority;
    } else if (special()) {
      state_ = ParserState::SpecialAuthoritySlashes;
    } else if (remaining().starts_with('/')) {
      state_ = ParserState::PathOrAuthority;
      ++pointer_;
    } else {
      url_.path_.clear();
      url_.opaque_path_ = true;
      state_ = ParserState::OpaquePath;
    }
    return {};
  }
  if (!override_) {
    buffer_.clear();
    state_ = ParserState::NoScheme;
    pointer_ = -1;  // start over from the first code point
    return {};
  }
  return failure("invalid scheme");
}

ParserRun::Result ParserRun::authority_state(int c) {
  if (c == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char b : buffer_) {
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                     static_cast<unsigned char>(b), kUserinfoSet);
    }
    buffer_.clear();
    return {};
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return failure("missing host");
    pointer_ -= static_cast<ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = ParserState::Host;
    return {};
  }
  buffer_.push_back(static_cast<char>(c));
  return {};
}

ParserRun::Result ParserRun::host_state(int c) {
  if (override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = ParserState::FileHost;
    return {};
  }
  HostKind kind = special() ? HostKind::Domain : HostKind::Opaque;
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return failure("missing host");
    if (override_ == ParserState::Hostname) return failure("port in hostname");
    auto host = parse_host(buffer_, kind);
    if (!host) return std::unexpected(host.error());
    set_host(std::move(*host));
    buffer_.clear();
    state_ = ParserState::Port;
    return {};
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    --pointer_;
    if (special() && buffer_.empty()) return failure("missing host");
    if (override_ && buffer_.empty() && (includes_credentials() || url_.port_)) {
      done_ = true;
      return {};
    }
    auto host = parse_host(buffer_, kind);
    if (!host) return std::unexpected(host.error());
    set_host(std::move(*host));
    buffer_.clear();
    state_ = ParserState::PathStart;
    if (override_) done_ = true;
    return {};
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  buffer_.push_back(static_cast<char>(c));
  return {};
}

ParserRun::Result ParserRun::port_state(int c) {
  if (is_ascii_digit(c)) {
    buffer_.push_back(static_cast<char>(c));
    return {};
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || override_) {
    if (!buffer_.empty()) {
      uint32_t port = 0;
      for (char d : buffer_) {
        port = port * 10 + static_cast<uint32_t>(d - '0');
        if (port > 65535) return failure("port out of range");
      }
      if (default_port(url_.scheme_) == port) {
        url_.port_.reset();
      } else {
        url_.port_ = static_cast<uint16_t>(port);
      }
      buffer_.clear();
      if (override_) {
        done_ = true;
        return {};
      }
    }
    if (override_) return failure("invalid port");
    state_ = ParserState::PathStart;
    --pointer_;
    return {};
  }
  return failure("invalid port");
}

ParserRun::Result ParserRun::file_host_state(int c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (!override_ && is_windows_drive_letter(buffer_)) {
      // The buffer stays: it is the first path segment.
      state_ = ParserState::Path;
    } else if (buffer_.empty()) {
      set_host({});
      if (override_) {
        done_ = true;
        return {};
      }
      state_ = ParserState::PathStart;
    } else {
      auto host = parse_host(buffer_, HostKind::Domain);
      if (!host) return std::unexpected(host.error());
      if (*host == "localhost") host->clear();
      set_host(std::move(*host));
      if (override_) {
        done_ = true;
        return {};
      }
      buffer_.clear();
      state_ = ParserState::PathStart;
    }
    return {};
  }
  buffer_.push_back(static_cast<char>(c));
  return {};
}

void ParserRun::path_state(int c) {
  bool slash = c == '/' || (special() && c == '\\');
  if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
    if (is_double_dot(buffer_)) {
      shorten_path();
      if (!slash) append_segment("");
    } else if (is_single_dot(buffer_)) {
      if (!slash) append_segment("");
    } else {
      if (url_.scheme_ == "file" && path_empty() && is_windows_drive_letter(buffer_)) {
        buffer_[1] = ':';
      }
      append_segment(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
      set_query_empty();
      state_ = ParserState::Query;
    } else if (c == '#') {
      set_fragment_empty();
      state_ = ParserState::Fragment;
    }
    return;
  }
  append_encoded(buffer_, static_cast<unsigned char>(c), kPathSet);
}

std::expected<void, ParseError> ParserRun::run() {
  if (override_) state_ = *override_;
  for (;; ++pointer_) {
    int c = at(pointer_);
    switch (state_) {
      case ParserState::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
          state_ = ParserState::Scheme;
        } else if (!override_) {
          state_ = ParserState::NoScheme;
          --pointer_;
        } else {
          return failure("invalid scheme");
        }
        break;

      case ParserState::Scheme:
        if (auto r = scheme_state(c); !r) return r;
        break;

      case ParserState::NoScheme:
        if (!base_ || (base_->opaque_path_ && c != '#')) {
          return failure("relative address without a base");
        } else if (base_->opaque_path_ && c == '#') {
          url_.scheme_ = base_->scheme_;
          url_.special_ = base_->special_;
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.query_ = base_->query_;
          url_.has_query_ = base_->has_query_;
          set_fragment_empty();
          state_ = ParserState::Fragment;
        } else if (base_->scheme_ != "file") {
          state_ = ParserState::Relative;
          --pointer_;
        } else {
          state_ = ParserState::File;
          --pointer_;
        }
        break;

      case ParserState::SpecialRelativeOrAuthority:
        if (c == '/' && remaining().starts_with('/')) {
          state_ = ParserState::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = ParserState::Relative;
          --pointer_;
        }
        break;

      case ParserState::PathOrAuthority:
        if (c == '/') {
          state_ = ParserState::Authority;
        } else {
          state_ = ParserState::Path;
          --pointer_;
        }
        break;

      case ParserState::Relative:
        url_.scheme_ = base_->scheme_;
        url_.special_ = base_->special_;
        if (c == '/' || (special() && c == '\\')) {
          state_ = ParserState::RelativeSlash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          url_.has_query_ = base_->has_query_;
          if (c == '?') {
            set_query_empty();
            state_ = ParserState::Query;
          } else if (c == '#') {
            set_fragment_empty();
            state_ = ParserState::Fragment;
          } else if (c != kEof) {
            clear_query();
            shorten_path();
            state_ = ParserState::Path;
            --pointer_;
          }
        }
        break;

      case ParserState::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = ParserState::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = ParserState::Authority;
        } else {
          copy_authority_from_base();
          state_ = ParserState::Path;
          --pointer_;
        }
        break;

      case ParserState::SpecialAuthoritySlashes:
        if (c == '/' && remaining().starts_with('/')) {
          state_ = ParserState::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = ParserState::SpecialAuthorityIgnoreSlashes;
          --pointer_;
        }
        break;

      case ParserState::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = ParserState::Authority;
          --pointer_;
        }
        break;

      case ParserState::Authority:
        if (auto r = authority_state(c); !r) return r;
        break;

      case ParserState::Host:
      case ParserState::Hostname:
        if (auto r = host_state(c); !r) return r;
        break;

      case ParserState::Port:
        if (auto r = port_state(c); !r) return r;
        break;

      case ParserState::File:
        url_.scheme_ = "file";
        url_.special_ = true;
        set_host({});
        if (c == '/' || c == '\\') {
          state_ = ParserState::FileSlash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.has_host_ = base_->has_host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          url_.has_query_ = base_->has_query_;
          if (c == '?') {
            set_query_empty();
            state_ = ParserState::Query;
          } else if (c == '#') {
            set_fragment_empty();
            state_ = ParserState::Fragment;
          } else if (c != kEof) {
            clear_query();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state_ = ParserState::Path;
            --pointer_;
          }
        } else {
          state_ = ParserState::Path;
          --pointer_;
        }
        break;

      case ParserState::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = ParserState::FileHost;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.has_host_ = base_->has_host_;
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                is_normalized_windows_drive_letter(first_segment(base_->path_))) {
              append_segment(first_segment(base_->path_));
            }
          }
          state_ = ParserState::Path;
          --pointer_;
        }
        break;

      case ParserState::FileHost:
        if (auto r = file_host_state(c); !r) return r;
        break;

      case ParserState::PathStart:
        if (special()) {
          state_ = ParserState::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!override_ && c == '?') {
          set_query_empty();
          state_ = ParserState::Query;
        } else if (!override_ && c == '#') {
          set_fragment_empty();
          state_ = ParserState::Fragment;
        } else if (c != kEof) {
          state_ = ParserState::Path;
          if (c != '/') --pointer_;
        } else if (override_ && !url_.has_host_) {
          append_segment("");
        }
        break;

      case ParserState::Path:
        path_state(c);
        break;

      case ParserState::OpaquePath:
        if (c == '?') {
          set_query_empty();
          state_ = ParserState::Query;
        } else if (c == '#') {
          set_fragment_empty();
          state_ = ParserState::Fragment;
        } else if (c == ' ') {
          // A space before the query or fragment is encoded, so the serialization keeps it.
          int next = at(pointer_ + 1);
          if (next == '?' || next == '#') {
            url_.path_ += "%20";
          } else {
            url_.path_.push_back(' ');
          }
        } else if (c != kEof) {
          append_encoded(url_.path_, static_cast<unsigned char>(c), kC0ControlSet);
        }
        break;

      case ParserState::Query:
        if ((!override_ && c == '#') || c == kEof) {
          if (c == '#') {
            set_fragment_empty();
            state_ = ParserState::Fragment;
          }
        } else {
          append_encoded(url_.query_, static_cast<unsigned char>(c),
                         special() ? kSpecialQuerySet : kQuerySet);
        }
        break;

      case ParserState::Fragment:
        if (c != kEof) {
          append_encoded(url_.fragment_, static_cast<unsigned char>(c), kFragmentSet);
        }
        break;
    }
    if (done_) return {};
    if (pointer_ >= static_cast<ptrdiff_t>(input_.size())) break;
  }
  return {};
}

}  // namespace weburl
