#include "window/window_label.h"

namespace virel::shell {

namespace {
bool is_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}
}  // namespace

std::string further_window_label(std::optional<std::string_view> wanted) {
  std::string label;
  // Bytes of a multi-byte UTF-8 character are never ASCII, so non-ASCII letters drop out whole.
  for (char c : wanted.value_or(kDefaultWindowLabel)) {
    if (label.size() == kMaxWindowLabelLength) break;
    if (is_label_character(c)) label += c;
  }
  if (label.empty()) return std::string(kDefaultWindowLabel);
  return label;
}

}  // namespace virel::shell
