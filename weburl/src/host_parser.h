// The host parser: domains (through IDNA), IPv4 in all its number forms, IPv6 and opaque hosts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

inline std::unexpected<ParseError> parse_failure(const char* message) {
  return std::unexpected(ParseError{message});
}

enum class HostKind { Domain, Opaque };

// Returns the serialized host.
std::expected<std::string, ParseError> parse_host(std::string_view input, HostKind kind);

// Domain to ASCII with beStrict false: UTS #46 non-transitional processing, then the
// forbidden domain code points.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

}  // namespace weburl
