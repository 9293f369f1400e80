#pragma once
// Which web-view permission requests the main window allows: geolocation and camera or
// microphone, for pages on the start address's host only.
#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

enum class PermissionKind { Geolocation, UserMedia, Other };
enum class PermissionDecision { Allow, Deny };

// `page_address` is the web view's current address, none when it has none.
PermissionDecision decide_permission(PermissionKind kind,
                                     std::optional<std::string_view> page_address,
                                     const std::optional<std::string>& expected_host);

// The host of the start address, when it begins with "http" and parses with a host.
std::optional<std::string> expected_host_of(std::string_view start_address);

}  // namespace virel::shell
