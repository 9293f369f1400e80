// Matching with the groups a browser reports, for checking the matcher against browsers' data.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "weburl/url_pattern.h"

namespace weburl {

struct ComponentMatch {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

using PatternMatch = std::array<ComponentMatch, kComponentCount>;

class UrlPatternAccess {
 public:
  // nullopt when the input does not match (or is not an address).
  static std::optional<PatternMatch> exec(const UrlPattern& pattern, const PatternInit& input);
  static std::optional<PatternMatch> exec(const UrlPattern& pattern, std::string_view input,
                                          std::optional<std::string_view> base);
  static bool test(const UrlPattern& pattern, const PatternInit& input);
};

}  // namespace weburl
