// Canonicalization of component text through the URL parser, and the processing of a pattern
// init (inheriting from its base address) for patterns and for the addresses they test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "weburl/url_pattern.h"

namespace weburl {

PatternErrorOr<std::string> canonicalize_protocol(std::string_view value);
PatternErrorOr<std::string> canonicalize_username(std::string_view value);
PatternErrorOr<std::string> canonicalize_password(std::string_view value);
PatternErrorOr<std::string> canonicalize_hostname(std::string_view value);
PatternErrorOr<std::string> canonicalize_ipv6_hostname(std::string_view value);
PatternErrorOr<std::string> canonicalize_port(std::string_view value,
                                              std::optional<std::string_view> protocol = {});
PatternErrorOr<std::string> canonicalize_pathname(std::string_view value);
PatternErrorOr<std::string> canonicalize_opaque_pathname(std::string_view value);
PatternErrorOr<std::string> canonicalize_search(std::string_view value);
PatternErrorOr<std::string> canonicalize_hash(std::string_view value);

enum class InitType { Pattern, Url };

// Processes `init`; with InitType::Url every component starts as "" and is canonicalized.
PatternErrorOr<PatternInit> process_init(const PatternInit& init, InitType type);

}  // namespace weburl
