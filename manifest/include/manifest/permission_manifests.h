#pragma once
// The permission manifests: the application's own, the core one, and one per core plugin.
#include <webshell/acl.h>

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace virel::manifest {

inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// The page commands of the application itself, in byte order.
std::span<const std::string_view> own_commands();

enum class Grant { Allow, Deny };

// "allow-" or "deny-" and the command with every '_' written '-'.
std::string permission_identifier(Grant grant, std::string_view command);

std::map<std::string, webshell::Manifest> permission_manifests();

}  // namespace virel::manifest
