/*
 * Builds the manifests that say which permissions exist and which commands they allow or deny.
 * Each command, own or plugin, gets an allow and a deny permission named by
 * permission_identifier(), the same function the capability uses to refer to them, so both sides
 * agree on spelling. Plugin manifests also list their default grants, while the application's own
 * manifest has no default set.
 */
#include <manifest/permission_manifests.h>
#include <webshell/core_plugins.h>

#include <algorithm>
#include <vector>

namespace virel::manifest {

namespace {

// A name added here gets its permission pair and, through application_capability(), is also
// granted to the application's windows and origins.
constexpr std::string_view kOwnCommands[] = {
    "kova_devtools",
    "kova_private_window",
    "kova_set_options",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "virel_app_ready",
    "virel_gate_open",
    "virel_gate_show",
    "virel_open_app_window",
    "virel_open_window",
    "virel_signin_forget",
    "virel_signin_forget_here",
    "virel_signin_mint",
    "virel_signin_share",
    "virel_signin_state",
    "virel_update_begin",
    "virel_update_chunk",
    "virel_update_install",
    "virel_window_ctl",
};

// One allow and one deny permission for each command.
std::map<std::string, webshell::Permission> permission_pairs(
    std::span<const std::string_view> commands) {
  std::map<std::string, webshell::Permission> permissions;
  for (std::string_view command : commands) {
    for (Grant grant : {Grant::Allow, Grant::Deny}) {
      webshell::Permission permission;
      permission.identifier = permission_identifier(grant, command);
      (grant == Grant::Allow ? permission.allow : permission.deny).emplace_back(command);
      // Identifiers are the map keys, so two commands differing only in '_' against '-' would
      // share one and the later would replace the earlier.
      permissions.insert_or_assign(permission.identifier, std::move(permission));
    }
  }
  return permissions;
}

webshell::Manifest plugin_manifest(const webshell::CorePlugin& plugin) {
  webshell::Manifest manifest;
  std::vector<std::string_view> names;
  webshell::PermissionSet defaults{"default", "", {}};
  for (const webshell::CoreCommand& command : plugin.commands) {
    names.push_back(command.name);
    // A command not granted by default still gets its permission pair, but stays out of the set
    // that the capability expands.
    if (command.granted == webshell::ByDefault::Yes) {
      defaults.permissions.push_back(permission_identifier(Grant::Allow, command.name));
    }
  }
  manifest.permissions = permission_pairs(names);
  manifest.default_set = std::move(defaults);
  return manifest;
}

// Holds no permissions of its own, only a set that names the plugins' default sets.
webshell::Manifest core_manifest() {
  webshell::Manifest manifest;
  webshell::PermissionSet defaults{"default", "", {}};
  for (std::string_view plugin :
       {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
    defaults.permissions.push_back("core:" + std::string(plugin) + ":default");
  }
  manifest.default_set = std::move(defaults);
  return manifest;
}

}  // namespace

// The span views a static array, so it stays valid for the life of the program.
std::span<const std::string_view> own_commands() { return kOwnCommands; }

std::string permission_identifier(Grant grant, std::string_view command) {
  std::string identifier = grant == Grant::Allow ? "allow-" : "deny-";
  identifier += command;
  // Changes the whole string, but the prefixes hold no '_': "tts_speak" becomes "allow-tts-speak".
  std::ranges::replace(identifier, '_', '-');
  return identifier;
}

std::map<std::string, webshell::Manifest> permission_manifests() {
  std::map<std::string, webshell::Manifest> manifests;
  webshell::Manifest own;
  own.permissions = permission_pairs(kOwnCommands);
  manifests.insert_or_assign(std::string(kAppManifestKey), std::move(own));
  manifests.insert_or_assign("core", core_manifest());
  for (const webshell::CorePlugin& plugin : webshell::core_plugins()) {
    // The key "core:" plus plugin name is what collect_keys looks up after cutting the set name
    // off a reference.
    manifests.insert_or_assign("core:" + std::string(plugin.name), plugin_manifest(plugin));
  }
  return manifests;
}

}  // namespace virel::manifest
