#pragma once
// Semantic versions: MAJOR.MINOR.PATCH, then "-" pre-release and "+" build metadata.
#include <webshell/context.h>

#include <expected>
#include <string>
#include <string_view>

namespace virel::manifest {

struct SemVerError {
  std::string message;
};

std::expected<webshell::SemVer, SemVerError> parse_semver(std::string_view text);

}  // namespace virel::manifest
