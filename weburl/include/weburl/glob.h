// Label globs: '*' matches any run of characters (also none); every other character matches
// itself, case-sensitively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace weburl {

class Glob {
 public:
  static Glob compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::vector<std::string> pieces_;  // the literal text between the asterisks
};

}  // namespace weburl
