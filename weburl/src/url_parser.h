// The basic URL parser, with the state overrides that URL Pattern canonicalizes through.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_special_scheme(std::string_view scheme);
std::optional<uint16_t> default_port(std::string_view scheme);

class UrlParser {
 public:
  // Runs the parser on `url`; with a state override it edits the given record in place.
  static std::expected<void, ParseError> run(std::string_view input, const Url* base, Url& url,
                                             std::optional<ParserState> state_override);

  // Direct edits of a record, for building the dummy records that canonicalization starts from.
  static void set_scheme(Url& url, std::string_view scheme);
  static void set_opaque_path(Url& url, std::string_view path);
  static void clear_path(Url& url);
  static void set_username(Url& url, std::string_view username);
  static void set_password(Url& url, std::string_view password);
};

}  // namespace weburl
