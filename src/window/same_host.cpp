#include "window/same_host.h"

#include "startup/start_address.h"

namespace virel::shell {

std::expected<weburl::Url, SameHostFailure> same_host_address(std::string_view address) {
  auto own = weburl::parse(built_in_start_address());
  if (!own) return std::unexpected(SameHostFailure::NoPanelAddress);
  auto parsed = weburl::parse(address);
  if (!parsed) return std::unexpected(SameHostFailure::BadAddress);
  if (parsed->scheme() != "https" || parsed->host() != own->host()) {
    return std::unexpected(SameHostFailure::ForeignHost);
  }
  return std::move(*parsed);
}

}  // namespace virel::shell
