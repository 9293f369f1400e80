#include "weburl/glob.h"

namespace weburl {

Glob Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.source_ = pattern;
  size_t start = 0;
  while (true) {
    size_t star = pattern.find('*', start);
    glob.pieces_.emplace_back(pattern.substr(start, star - start));
    if (star == std::string_view::npos) break;
    start = star + 1;
  }
  return glob;
}

// The first piece is a prefix, the last a suffix, and the ones between are found leftmost in
// order; leftmost is always right because '*' can absorb whatever is skipped.
bool Glob::matches(std::string_view label) const {
  if (pieces_.size() == 1) return label == pieces_[0];
  const std::string& first = pieces_.front();
  const std::string& last = pieces_.back();
  if (label.size() < first.size() + last.size() || !label.starts_with(first) ||
      !label.ends_with(last)) {
    return false;
  }
  std::string_view middle = label.substr(first.size(), label.size() - first.size() - last.size());
  for (size_t i = 1; i + 1 < pieces_.size(); ++i) {
    size_t at = middle.find(pieces_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces_[i].size());
  }
  return true;
}

}  // namespace weburl
