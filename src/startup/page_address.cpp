#include "startup/page_address.h"

namespace virel::shell {

bool begins_with_http(std::string_view text) {
  constexpr std::string_view kPrefix = "http";
  std::size_t matched = 0;
  bool leading = true;
  for (char c : text) {
    if (leading && static_cast<unsigned char>(c) <= 0x20) continue;
    leading = false;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kPrefix[matched]) return false;
    if (++matched == kPrefix.size()) return true;
  }
  return false;
}

std::expected<std::optional<weburl::Url>, std::string> page_address_for(std::string_view text) {
  if (!begins_with_http(text)) return std::optional<weburl::Url>();
  auto url = weburl::parse(text);
  if (!url) return std::unexpected("invalid start address: " + url.error().message);
  return std::optional<weburl::Url>(std::move(*url));
}

}  // namespace virel::shell
