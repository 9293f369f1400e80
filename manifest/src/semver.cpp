/*
 * Takes a version text apart from its tail: build metadata goes at the first '+', then the
 * pre-release at the first '-' of what is left, and the remainder must be exactly three numbers.
 * The order matters, since "1.2.3+a-b" has a dash that belongs to the build part. The first bad
 * part ends the parse with an error.
 */
#include <manifest/semver.h>

#include <charconv>

namespace virel::manifest {

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    // For the last piece dot is npos, and npos - start still exceeds what remains, so substr takes
    // the rest.
    std::string_view piece = text.substr(start, dot - start);
    if (piece.empty()) return false;
    for (char c : piece) {
      if (!is_identifier_char(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A numeric part: digits with no leading zero (0 itself allowed).
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops at the first non-digit, so "1x" fails on end; a number past 64 bits fails on
  // ec.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::expected<webshell::SemVer, SemVerError> parse_semver(std::string_view text) {
  webshell::SemVer version;
  std::string_view rest = text;
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = rest.substr(plus + 1);
    if (!valid_identifiers(version.build))
      return std::unexpected(SemVerError{"bad build metadata"});
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre = rest.substr(dash + 1);
    if (!valid_identifiers(version.pre)) return std::unexpected(SemVerError{"bad pre-release"});
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos) ||
        !parse_number(rest.substr(0, dot), *parts[i])) {
      return std::unexpected(
          SemVerError{"expected MAJOR.MINOR.PATCH in \"" + std::string(text) + "\""});
    }
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return version;
}

}  // namespace virel::manifest
