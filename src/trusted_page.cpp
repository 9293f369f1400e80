#include "trusted_page.h"

#include <weburl/url.h>

#include "start_address.h"

namespace virel::shell {

bool is_trusted_panel_address(std::string_view label, std::optional<std::string_view> address) {
  auto own = weburl::parse(built_in_start_address());
  if (!own || !address) return false;
  auto current = weburl::parse(*address);
  if (!current) return false;
  return current->scheme() == "https" && current->host() == own->host() && label == "main";
}

}  // namespace virel::shell
