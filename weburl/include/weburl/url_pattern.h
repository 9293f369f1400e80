// URL Pattern: constructor strings and component patterns compiled to matchers. Supported part
// syntax: fixed text, "*" wildcards, ":name" segment groups and "{...}" groups with the
// modifiers "?", "*" and "+". Regular-expression groups are refused when compiling, except the
// two that mean the same as a wildcard.
#pragma once

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

struct PatternError {
  std::string message;
};

template <class T>
using PatternErrorOr = std::expected<T, PatternError>;

struct PatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash,
      base_url;
};

enum class Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr size_t kComponentCount = 8;

struct PatternOptions {
  bool ignore_case = false;
};

// The constructor string parser: the components as written; absent when not written.
PatternErrorOr<PatternInit> parse_constructor_string(std::string_view text);

class CompiledComponent;

class UrlPattern {
 public:
  // Absent components become "*".
  static PatternErrorOr<UrlPattern> create(const PatternInit& init, PatternOptions options = {});
  static PatternErrorOr<UrlPattern> create(std::string_view constructor_string,
                                           std::optional<std::string_view> base = {},
                                           PatternOptions options = {});

  bool test(const Url& url) const;
  bool test(std::string_view input, std::optional<std::string_view> base = {}) const;

  // The compiled component pattern string.
  std::string component(Component which) const;

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  UrlPattern(const UrlPattern&);
  UrlPattern& operator=(const UrlPattern&);
  ~UrlPattern();

 private:
  friend class UrlPatternAccess;
  UrlPattern();
  std::array<std::unique_ptr<CompiledComponent>, kComponentCount> components_;
};

// A page-address pattern of the permission table: a constructor string in which a host with no
// port admits only the scheme's default port, and an empty or absent path ("/" too), query or
// fragment admits any.
PatternErrorOr<UrlPattern> compile_remote_pattern(std::string_view text);

}  // namespace weburl
