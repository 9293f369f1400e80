// The basic URL parser as a state machine over the bytes of UTF-8 input. Every byte from 0x80 up
// is percent-encoded or handed to the host parser whole, so working on bytes gives the same
// result as working on code points.
#include "url_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "code_points.h"
#include "host_parser.h"
#include "percent_encoding.h"
#include "utf8.h"

namespace weburl {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "https" || scheme == "http" || scheme == "file" || scheme == "wss" ||
         scheme == "ws" || scheme == "ftp";
}

// nullopt means that no port is dropped as redundant: "http" with 80 loses its port, while an
// unlisted scheme keeps whatever number it has.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// special_ caches the lookup for scheme_, and the state machine branches on the flag, so both have
// to change together.
void UrlParser::set_scheme(Url& url, std::string_view scheme) {
  url.scheme_ = scheme;
  url.special_ = is_special_scheme(scheme);
}

// Takes the path as it is, without encoding. The flag makes serialize leave out the "/." guard,
// and a base with it set accepts nothing but a fragment as relative input.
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

// Knows "." and its escaped form; setting bit 0x20 lets "%2E" match as well as "%2e".
bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// The length settles which spellings are possible: 2 for "..", 4 for one dot escaped, as in ".%2e"
// or "%2e.", and 6 for both.
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_single_dot(s.substr(1))) ||
             (is_single_dot(s.substr(0, 3)) && s[3] == '.');
    case 6:
      return is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
    default:
      return false;
  }
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Whether the input holds a tab or new line, and whether it is all ASCII; eight bytes at a time,
// looking closer only at words with a byte below 0x0E.
std::pair<bool, bool> classify_input(std::string_view input) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  bool tab = false;
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, input.data() + i, 8);
    high |= w;
    // Subtracting 0x0E from a byte below it leaves its high bit set, and ~w drops bytes that had
    // the bit from the start. A borrow can flag a neighbouring byte wrongly, which costs only the
    // closer look; no small byte is missed.
    if (((w - 0x0E * kOnes) & ~w & kHigh) != 0) {
      for (size_t j = i; j < i + 8; ++j) tab = tab || is_tab_or_newline(input[j]);
    }
  }
  for (; i < input.size(); ++i) {
    tab = tab || is_tab_or_newline(input[i]);
    high |= static_cast<unsigned char>(input[i]);
  }
  return {tab, (high & kHigh) == 0};
}

}  // namespace

// Byte classes of a run of path or query text: encoded, or ending the run.
constexpr uint8_t kEncoded = 1, kEndsRun = 2;
using RunTable = std::array<uint8_t, 256>;

// The ends are written after the encode flags and replace them. So '?' ends a path segment in a
// plain parse although kPathSet holds it, while under a state override it is left out of the ends
// and becomes "%3F".
constexpr RunTable make_run_table(const EncodeSet& set, std::string_view ends) {
  RunTable t{};
  for (unsigned c = 0; c < 256; ++c)
    t[c] = set.contains(static_cast<unsigned char>(c)) ? kEncoded : 0;
  for (char c : ends) t[static_cast<unsigned char>(c)] = kEndsRun;
  return t;
}

// Indexed by [special][state override].
constexpr RunTable kPathRuns[2][2] = {
    {make_run_table(kPathSet, "/?#"), make_run_table(kPathSet, "/")},
    {make_run_table(kPathSet, "/\\?#"), make_run_table(kPathSet, "/\\")},
};
constexpr RunTable kQueryRuns[2][2] = {
    {make_run_table(kQuerySet, "#"), make_run_table(kQuerySet, "")},
    {make_run_table(kSpecialQuerySet, "#"), make_run_table(kSpecialQuerySet, "")},
};

// One pass over prepared input, writing straight into url_. The loop in run() hands the current
// byte to the current state and then moves pointer_ on by one; a state that wants its byte seen
// again by the next one steps back first. buffer_ holds the text of the part being read and is
// emptied when that part ends, except for a drive letter handed from the file host to the path.
// The input and base are only referenced, so both have to outlive the run.
class ParserRun {
 public:
  ParserRun(std::string_view input, const Url* base, Url& url,
            std::optional<ParserState> state_override)
      : input_(input), base_(base), url_(url), override_(state_override) {}

  std::expected<void, ParseError> run();

 private:
  using Result = std::expected<void, ParseError>;

  // Widening through unsigned char keeps bytes in 0 to 255, so none can equal kEof. Indexes before
  // or past the input are allowed, which lets states look ahead freely.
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

  // Index of the first byte from the current one that `stop` accepts, or the input's size.
  template <class F>
  size_t find_from_pointer(F stop) const {
    for (auto i = static_cast<size_t>(pointer_); i < input_.size(); ++i) {
      if (stop(input_[i])) return i;
    }
    return input_.size();
  }
  // Appends the input from the current byte up to the first byte that ends the run, encoding
  // what the table says, and moves there; returns the byte there.
  int append_run(std::string& out, const RunTable& table) {
    // Plain bytes are copied as one block when an encoded byte or the end of the run comes up.
    // With "a b/c" this appends "a", "%20" and "b", and stops on the slash, which is left to the
    // caller.
    auto i = static_cast<size_t>(pointer_), start = i;
    for (; i < input_.size(); ++i) {
      auto b = static_cast<unsigned char>(input_[i]);
      uint8_t k = table[b];
      if (k == 0) continue;
      if (k & kEndsRun) break;
      out.append(input_, start, i - start);
      percent_encode_byte(out, b);
      start = i + 1;
    }
    out.append(input_, start, i - start);
    return skip_to(i);
  }
  // Moves to `end`, returning the byte there.
  int skip_to(size_t end) {
    pointer_ = static_cast<ptrdiff_t>(end);
    return at(pointer_);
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
  // An empty query or fragment, and the state that fills it.
  void start_query() {
    url_.query_.clear();
    url_.has_query_ = true;
    state_ = ParserState::Query;
  }
  void start_fragment() {
    url_.fragment_.clear();
    url_.has_fragment_ = true;
    state_ = ParserState::Fragment;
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
    // For a single segment find gives npos, and npos - 1 still exceeds what is left, so substr
    // returns the rest: "/C:" gives "C:".
    return p.substr(1, p.find('/', 1) - 1);
  }
  void append_segment(std::string_view segment) {
    url_.path_.push_back('/');
    url_.path_ += segment;
  }
  // Drops the last segment with its slash: "/a/b" becomes "/a", and "/a" becomes empty. An empty
  // path stays empty, and a file path made of a drive alone, such as "/C:", is kept, so ".."
  // cannot climb out of the drive.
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
  // Signed, because stepping back from the first byte gives -1 until the loop adds one.
  ptrdiff_t pointer_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool done_ = false;               // a state override asked to return
  std::optional<size_t> host_end_;  // where the host ends, when the authority scan found it
  std::string_view host_text_;      // the host, when taken from the input in one go
  bool host_taken_ = false;
};

std::expected<void, ParseError> UrlParser::run(std::string_view input, const Url* base, Url& url,
                                               std::optional<ParserState> state_override) {
  // Leading and trailing C0 controls and spaces go when parsing from scratch; tabs and new
  // lines go everywhere; ill-formed UTF-8 becomes U+FFFD.
  if (!state_override) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  // Owns the text whenever input is changed. ParserRun keeps only a view of it, so it has to live
  // until the run is over.
  std::string cleaned;
  auto [has_tab, ascii] = classify_input(input);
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

// Gets the byte after the scheme's letters. A colon confirms the scheme and picks the next state;
// without one the input is read again from its start as relative, or fails under a state override.
ParserRun::Result ParserRun::scheme_state(int c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
    return {};
  }
  if (c == ':') {
    bool buffer_special = is_special_scheme(buffer_);
    if (override_) {
      // A state override may not move between special and other schemes. done_ with an empty
      // result ends the run as a success that leaves the record as it was.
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
      // The port was kept for the old scheme and may be the default of the new one: 443 under
      // "http" goes away on a change to "https".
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
  return parse_failure("invalid scheme");
}

// Collects bytes until an '@' shows that they were credentials or the authority ends. For
// "a:b@c@h/" the first '@' gives username "a" and password "b", the second adds "%40c" to the
// password, and at the slash the buffer holds "h".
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
    if (at_sign_seen_ && buffer_.empty()) return parse_failure("missing host");
    pointer_ -= static_cast<ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = ParserState::Host;
    return {};
  }
  buffer_.push_back(static_cast<char>(c));
  return {};
}

// Works on the host taken as one view by run(), or on buffer_ when a bracket forced the
// byte-by-byte way. A colon inside brackets belongs to the host; outside them it leads to the
// port.
ParserRun::Result ParserRun::host_state(int c) {
  if (override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = ParserState::FileHost;
    return {};
  }
  HostKind kind = special() ? HostKind::Domain : HostKind::Opaque;
  std::string_view text = host_taken_ ? host_text_ : std::string_view(buffer_);
  host_taken_ = false;
  if (c == ':' && !inside_brackets_) {
    if (text.empty()) return parse_failure("missing host");
    if (override_ == ParserState::Hostname) return parse_failure("port in hostname");
    auto host = parse_host(text, kind);
    if (!host) return std::unexpected(host.error());
    set_host(std::move(*host));
    buffer_.clear();
    state_ = ParserState::Port;
    return {};
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    --pointer_;
    if (special() && text.empty()) return parse_failure("missing host");
    if (override_ && text.empty() && (includes_credentials() || url_.port_)) {
      done_ = true;
      return {};
    }
    auto host = parse_host(text, kind);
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
        // Checked after each digit, so the value never gets past 655359 and cannot overflow
        // however long the digits run.
        if (port > 65535) return parse_failure("port out of range");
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
    if (override_) return parse_failure("invalid port");
    state_ = ParserState::PathStart;
    --pointer_;
    return {};
  }
  return parse_failure("invalid port");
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

// Finishes the segment in buffer_, whose bytes are already encoded. Dot segments change the path
// without adding their own text; when one comes last, an empty segment is added so that the path
// still ends in a slash: "/a/b/.." gives "/a/".
void ParserRun::path_state(int c) {
  bool slash = c == '/' || (special() && c == '\\');
  if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
    if (is_double_dot(buffer_)) {
      shorten_path();
      if (!slash) append_segment("");
    } else if (is_single_dot(buffer_)) {
      if (!slash) append_segment("");
    } else {
      // Only the first segment can name a drive; "C|" is rewritten to "C:" here so that later
      // comparisons need one form.
      if (url_.scheme_ == "file" && path_empty() && is_windows_drive_letter(buffer_)) {
        buffer_[1] = ':';
      }
      append_segment(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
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
          return parse_failure("invalid scheme");
        }
        break;

      case ParserState::Scheme: {
        // The scheme's letters in one go, then what ends them.
        size_t end = find_from_pointer(
            [](char b) { return !is_ascii_alphanumeric(b) && b != '+' && b != '-' && b != '.'; });
        for (auto i = static_cast<size_t>(pointer_); i < end; ++i) {
          buffer_.push_back(to_ascii_lower(input_[i]));
        }
        c = skip_to(end);
        if (auto r = scheme_state(c); !r) return r;
        break;
      } break;

      case ParserState::NoScheme:
        if (!base_ || (base_->opaque_path_ && c != '#')) {
          return parse_failure("relative address without a base");
        } else if (base_->opaque_path_ && c == '#') {
          url_.scheme_ = base_->scheme_;
          url_.special_ = base_->special_;
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.query_ = base_->query_;
          url_.has_query_ = base_->has_query_;
          start_fragment();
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

      // Takes from the base what the input leaves out. Empty input keeps the base's path and
      // query, but its fragment is not copied.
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
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            // A path of its own cancels the base's query. Dropping the last segment first makes
            // "c" against "/a/b" come out as "/a/c".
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
        if (buffer_.empty() && !at_sign_seen_) {
          // Without credentials the authority is all host: go there at once, knowing where the
          // host ends (at a port, a bracket or the authority's end).
          bool sp = special();
          auto i = static_cast<size_t>(pointer_);
          size_t host_end = std::string_view::npos;
          for (; i < input_.size(); ++i) {
            char b = input_[i];
            if (b == '@' || b == '/' || b == '?' || b == '#' || (sp && b == '\\')) break;
            // Only the first colon or bracket is noted. The scan goes on past it because a later
            // '@' would turn this text into credentials.
            if ((b == ':' || b == '[') && host_end == std::string_view::npos) host_end = i;
          }
          if (i == input_.size() || input_[i] != '@') {
            state_ = ParserState::Host;
            host_end_ = std::min(host_end, i);
            --pointer_;
            break;
          }
        }
        if (auto r = authority_state(c); !r) return r;
        break;

      case ParserState::Host:
      case ParserState::Hostname:
        // Left out for a file scheme under an override, where host_state only redirects to
        // FileHost and the pointer must not have moved.
        if (buffer_.empty() && !inside_brackets_ && !(override_ && url_.scheme_ == "file")) {
          // A host without brackets in one go, then what ends it.
          size_t end = host_end_ ? *host_end_ : find_from_pointer([&](char b) {
            return b == ':' || b == '/' || b == '?' || b == '#' || b == '[' ||
                   (special() && b == '\\');
          });
          host_end_.reset();
          // A bracket sends the host the slow way, so that colons inside it are not taken for the
          // port: at "[::1]:80" the buffer collects "[::1]" first.
          if (end == input_.size() || input_[end] != '[') {
            host_text_ = input_.substr(static_cast<size_t>(pointer_), end - pointer_);
            host_taken_ = true;
            c = skip_to(end);
          }
        }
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
            start_query();
          } else if (c == '#') {
            start_fragment();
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
            // "/x" against "/C:/a" stays on the drive and gives "/C:/x"; input that names a drive,
            // such as "/D:/x", does not get the base's drive put in front.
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
          // A slash is consumed because Path adds its own; anything else, the end included, is
          // left for Path, so a special address gets at least "/".
          if (c != '/' && c != '\\') --pointer_;
        } else if (!override_ && c == '?') {
          start_query();
        } else if (!override_ && c == '#') {
          start_fragment();
        } else if (c != kEof) {
          state_ = ParserState::Path;
          if (c != '/') --pointer_;
        } else if (override_ && !url_.has_host_) {
          append_segment("");
        }
        break;

      case ParserState::Path: {
        // The segment's bytes in one go, then what ends it.
        bool ov = override_.has_value();
        const RunTable& segment = kPathRuns[special()][ov];
        // File paths use the buffer since their first segment may be a drive letter that needs
        // rewriting. A buffer that is not empty holds the drive from FileHost, and the run is
        // added to it.
        if (!buffer_.empty() || url_.scheme_ == "file") {
          c = append_run(buffer_, segment);
          path_state(c);
          break;
        }
        // An ordinary segment goes straight into the path; dot segments go the long way.
        size_t segment_start = url_.path_.size();
        url_.path_.push_back('/');
        c = append_run(url_.path_, segment);
        // A dot segment can begin only with '.' or '%', so testing the first byte is enough; "%41"
        // also takes the long way and is appended unchanged. A slash needs no action here, since
        // the next pass starts by adding one.
        if (url_.path_.size() > segment_start + 1 &&
            (url_.path_[segment_start + 1] == '.' || url_.path_[segment_start + 1] == '%')) {
          buffer_.assign(url_.path_, segment_start + 1);
          // ".." after "/a/b" was first written as "/a/b/..", is cut back to "/a/b" here, and
          // path_state then shortens that to "/a".
          url_.path_.resize(segment_start);
          path_state(c);
        } else if (c == '?' && !ov) {
          start_query();
        } else if (c == '#' && !ov) {
          start_fragment();
        }
        break;
      } break;

      case ParserState::OpaquePath:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c == ' ') {
          // A space before the query or fragment is encoded, so the serialization keeps it.
          int next = at(pointer_ + 1);
          // Of several spaces only the last is encoded: "a:b  ?c" has the path "b %20".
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
        if (c != kEof) {
          c = append_run(url_.query_, kQueryRuns[special()][override_.has_value()]);
        }
        // The run stops only at '#' (not under a state override) or at the end.
        if (c == '#') {
          start_fragment();
        }
        break;

      case ParserState::Fragment:
        if (c != kEof) {
          // Nothing ends a fragment, a further '#' included, so the rest goes in at once.
          append_encoded(url_.fragment_, input_.substr(static_cast<size_t>(pointer_)),
                         kFragmentSet);
          pointer_ = static_cast<ptrdiff_t>(input_.size());
        }
        break;
    }
    if (done_) return {};
    // The cast keeps the comparison signed; against size() itself a pointer_ of -1 would count as
    // past the end and stop the run.
    if (pointer_ >= static_cast<ptrdiff_t>(input_.size())) break;
  }
  return {};
}

}  // namespace weburl
