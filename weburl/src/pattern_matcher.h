// One compiled component of a URL pattern: its pattern string, group names and a backtracking
// matcher that tries the alternatives in the order a regular expression engine would, so the
// groups it reports are the ones a browser reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pattern_parser.h"

namespace weburl {

using GroupSpan = std::optional<std::pair<size_t, size_t>>;  // begin, end; nullopt: unmatched

class CompiledComponent {
 public:
  static PatternErrorOr<CompiledComponent> compile(std::string_view input, EncodingCallback encode,
                                                   const PartOptions& options, bool ignore_case);

  bool matches(std::string_view text) const;
  // Fills `groups` (one per name) on a match.
  bool exec(std::string_view text, std::vector<GroupSpan>& groups) const;

  const std::string& pattern_string() const { return pattern_string_; }
  const std::vector<std::string>& group_names() const { return names_; }

 private:
  enum class Kind { Fixed, Segment, Full };
  struct Element {
    Kind kind;
    Modifier modifier;
    std::string prefix;  // the text itself for Fixed
    std::string suffix;
    size_t group = 0;
    // Length of the text after this element when everything after it is fixed text; else -1.
    ptrdiff_t fixed_tail = -1;
  };
  enum class Shape { Any, Exact, General };

  template <bool kCapture>
  class Run;

  std::vector<Element> elements_;
  std::vector<std::string> names_;
  std::string pattern_string_;
  std::string exact_;
  char delimiter_ = 0;  // 0: none (delimiters are ASCII)
  bool ignore_case_ = false;
  Shape shape_ = Shape::General;
};

}  // namespace weburl
