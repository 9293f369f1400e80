#include "startup/permission_policy.h"

#include <weburl/url.h>

#include "startup/page_address.h"

namespace virel::shell {

PermissionDecision decide_permission(PermissionKind kind,
                                     std::optional<std::string_view> page_address,
                                     const std::optional<std::string>& expected_host) {
  if (!page_address || !expected_host) return PermissionDecision::Deny;
  auto page = weburl::parse(*page_address);
  if (!page) return PermissionDecision::Deny;
  auto host = page->host();
  if (!host || *host != *expected_host) return PermissionDecision::Deny;
  return kind == PermissionKind::Other ? PermissionDecision::Deny : PermissionDecision::Allow;
}

std::optional<std::string> expected_host_of(std::string_view start_address) {
  if (!begins_with_http(start_address)) return std::nullopt;
  auto url = weburl::parse(start_address);
  if (!url) return std::nullopt;
  return url->host();
}

}  // namespace virel::shell
