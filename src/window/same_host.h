#pragma once
// Further windows and second processes show only https pages on the built-in panel's host.
#include <weburl/url.h>

#include <expected>
#include <string_view>

namespace virel::shell {

enum class SameHostFailure { NoPanelAddress, BadAddress, ForeignHost };

// The parsed `address` when it is https on the host of the built-in start address (port, path
// and query are free). Never compares with argv[1].
std::expected<weburl::Url, SameHostFailure> same_host_address(std::string_view address);

}  // namespace virel::shell
