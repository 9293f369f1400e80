/*
 * Brings the components of a URL pattern, or of an address to match, into canonical form. Most
 * canonicalizers copy a dummy address, start the URL parser in the state for their component and
 * read the result back; an empty value stays empty without a parse. process_init first fills in
 * what the base address supplies, then overrides that with the given components, calling the
 * canonicalizers for addresses but not for patterns. It settles the protocol before port and
 * pathname, which depend on it.
 */
#include "pattern_canonicalize.h"

#include "code_points.h"
#include "pattern_parser.h"
#include "percent_encoding.h"
#include "url_parser.h"

namespace weburl {

namespace {

// Canonicalization edits a copy of this special address, so hosts parse as for special schemes.
Url dummy_url() {
  // Parsed once, on the first call; each caller gets its own copy to change.
  static const Url dummy = *parse("https://dummy.invalid/");
  return dummy;
}

PatternErrorOr<void> run_parser(std::string_view value, Url& url, ParserState state,
                                const char* what) {
  if (!UrlParser::run(value, nullptr, url, state))
    return pattern_error(std::string("invalid ") + what);
  return {};
}

}  // namespace

PatternErrorOr<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The rest of the address is only there to make the text parse; just the scheme is read back.
  auto url = parse(std::string(value) + "://dummy.invalid/");
  if (!url) return pattern_error("invalid protocol");
  return url->scheme();
}

PatternErrorOr<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  UrlParser::set_username(url, value);
  return url.username();
}

PatternErrorOr<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  UrlParser::set_password(url, value);
  return url.password();
}

PatternErrorOr<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  if (auto r = run_parser(value, url, ParserState::Hostname, "hostname"); !r) {
    return std::unexpected(r.error());
  }
  return url.host().value_or("");
}

// Only the characters are checked, not the shape, so a fragment such as "[AB:" passes and becomes
// "[ab:".
PatternErrorOr<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    if (!is_hex_digit(c) && c != '[' && c != ']' && c != ':')
      return pattern_error("invalid IPv6 hostname");
    result.push_back(to_ascii_lower(c));
  }
  return result;
}

PatternErrorOr<std::string> canonicalize_port(std::string_view value,
                                              std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // A fresh record, so that without a protocol no port counts as a default one.
  Url url;
  // The scheme has to be set before the port is parsed, so that its default port is recognized:
  // "443" with "https" leaves no port and gives "".
  if (protocol) UrlParser::set_scheme(url, *protocol);
  if (auto r = run_parser(value, url, ParserState::Port, "port"); !r) {
    return std::unexpected(r.error());
  }
  return url.port() ? std::to_string(*url.port()) : std::string();
}

PatternErrorOr<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The parser adds a leading slash and folds a leading dot segment; "/-" keeps it from doing
  // either to a piece of a path, and is taken off again.
  bool leading_slash = value[0] == '/';
  std::string modified = leading_slash ? "" : "/-";
  modified += value;
  Url url = dummy_url();
  // The dummy address has a path of its own, which must go first or the parsed segments would be
  // added to it.
  UrlParser::clear_path(url);
  if (auto r = run_parser(modified, url, ParserState::PathStart, "pathname"); !r) {
    return std::unexpected(r.error());
  }
  std::string result = url.path();
  // For "bar" the parser saw "/-bar", and dropping the first two characters leaves "bar".
  if (!leading_slash) result.erase(0, 2);
  return result;
}

PatternErrorOr<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  UrlParser::set_opaque_path(url, "");
  if (auto r = run_parser(value, url, ParserState::OpaquePath, "pathname"); !r) {
    return std::unexpected(r.error());
  }
  return url.path();
}

PatternErrorOr<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_query("");
  if (auto r = run_parser(value, url, ParserState::Query, "search"); !r) {
    return std::unexpected(r.error());
  }
  return url.query().value_or("");
}

PatternErrorOr<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_fragment("");
  if (auto r = run_parser(value, url, ParserState::Fragment, "hash"); !r) {
    return std::unexpected(r.error());
  }
  return url.fragment().value_or("");
}

namespace {

std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  // Text from the base address is literal, so a character such as '*' in it must be escaped before
  // it becomes part of a pattern.
  return escape_pattern_string(input);
}

bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  // In a pattern the slash may come escaped, as in "\/a", or open a group, as in "{/a}"; both
  // count as absolute.
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

}  // namespace

PatternErrorOr<PatternInit> process_init(const PatternInit& init, InitType type) {
  PatternInit result;
  if (type == InitType::Url) {
    // In an address, a component that nobody gives is the empty string; in a pattern it stays
    // unset.
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = "";
  }
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return pattern_error("invalid base address");
    base = std::move(*parsed);
    const Url& b = *base;
    // The base supplies a component only if neither it nor a more general one is given. With just
    // a pathname in init, protocol, hostname and port are inherited, while search and hash are
    // not. A given username or password does not hold back the hostname or what follows it.
    if (!init.protocol) result.protocol = process_base_url_string(b.scheme(), type);
    // Credentials are never inherited by a pattern, so a base with a username does not narrow it
    // to that user.
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      result.username = process_base_url_string(b.username(), type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = process_base_url_string(b.password(), type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = process_base_url_string(b.host().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      result.port = b.port() ? std::to_string(*b.port()) : "";
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(b.path(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(b.query().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = process_base_url_string(b.fragment().value_or(""), type);
    }
  }
  auto canonical = [&](std::optional<std::string>& field, const std::string& value,
                       auto canonicalize) -> PatternErrorOr<void> {
    // Pattern text is stored as it is, since it may hold syntax that the URL parser would alter or
    // refuse.
    if (type == InitType::Pattern) {
      field = value;
      return {};
    }
    auto c = canonicalize(value);
    if (!c) return std::unexpected(c.error());
    field = std::move(*c);
    return {};
  };
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    if (stripped.ends_with(':')) stripped.remove_suffix(1);
    if (auto r = canonical(result.protocol, std::string(stripped), canonicalize_protocol); !r) {
      return std::unexpected(r.error());
    }
  }
  if (init.username) {
    if (auto r = canonical(result.username, *init.username, canonicalize_username); !r) {
      return std::unexpected(r.error());
    }
  }
  if (init.password) {
    if (auto r = canonical(result.password, *init.password, canonicalize_password); !r) {
      return std::unexpected(r.error());
    }
  }
  if (init.hostname) {
    if (auto r = canonical(result.hostname, *init.hostname, canonicalize_hostname); !r) {
      return std::unexpected(r.error());
    }
  }
  if (init.port) {
    // This is the protocol settled above, given or inherited, so this step cannot move ahead of
    // it.
    std::string protocol = result.protocol.value_or("");
    auto by_protocol = [&](std::string_view v) { return canonicalize_port(v, protocol); };
    if (auto r = canonical(result.port, *init.port, by_protocol); !r) {
      return std::unexpected(r.error());
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname replaces what follows the last slash of the base path: "/a/b" with "c"
    // gives "/a/" + "c" = "/a/c". An empty pathname is relative too and gives "/a/". An opaque
    // base path has no segments to resolve against, so the pathname is then kept as given.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      std::string base_path = process_base_url_string(base->path(), type);
      size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    std::string protocol = result.protocol.value_or("");
    auto by_protocol = [&](std::string_view v) {
      // No protocol is treated like a special one; for any other the path is handled as opaque,
      // even if it begins with '/'.
      return protocol.empty() || is_special_scheme(protocol) ? canonicalize_pathname(v)
                                                             : canonicalize_opaque_pathname(v);
    };
    if (auto r = canonical(result.pathname, pathname, by_protocol); !r) {
      return std::unexpected(r.error());
    }
  }
  if (init.search) {
    std::string_view stripped = *init.search;
    if (stripped.starts_with('?')) stripped.remove_prefix(1);
    if (auto r = canonical(result.search, std::string(stripped), canonicalize_search); !r) {
      return std::unexpected(r.error());
    }
  }
  if (init.hash) {
    // As with '?' above, one leading '#' is a separator and not content, so "#top" and "top" give
    // the same result.
    std::string_view stripped = *init.hash;
    if (stripped.starts_with('#')) stripped.remove_prefix(1);
    if (auto r = canonical(result.hash, std::string(stripped), canonicalize_hash); !r) {
      return std::unexpected(r.error());
    }
  }
  return result;
}

}  // namespace weburl
