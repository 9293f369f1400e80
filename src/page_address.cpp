#include "page_address.h"

namespace virel::shell {

std::expected<std::optional<weburl::Url>, std::string> page_address_for(std::string_view text) {
  if (!text.starts_with("http")) return std::optional<weburl::Url>();
  auto url = weburl::parse(text);
  if (!url) return std::unexpected("invalid start address: " + url.error().message);
  return std::optional<weburl::Url>(std::move(*url));
}

}  // namespace virel::shell
