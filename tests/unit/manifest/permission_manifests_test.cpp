/*
 * Checks the permission manifests: the application's own, "core", and one for each of nine core
 * plugins. Within a manifest, an identifier such as "allow-kova-devtools" has to agree with its
 * map key, with the command it names and with the list, allow or deny, that holds it. Default sets
 * then pick permissions by identifier. The counts fixed here carry over to the granted keys in the
 * authority test.
 */
#include <gtest/gtest.h>
#include <manifest/permission_manifests.h>

#include <algorithm>
#include <string>
#include <vector>

using virel::manifest::permission_manifests;

namespace {
const std::map<std::string, webshell::Manifest>& manifests() {
  static const auto built = permission_manifests();
  return built;
}
}  // namespace

TEST(PermissionManifests, ElevenManifestsByKey) {
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : manifests()) keys.push_back(key);
  // The map yields its keys sorted by byte, and an underscore sorts before lower-case letters, so
  // "__app-acl__" comes first.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu",
                      "core:path", "core:resources", "core:tray", "core:webview", "core:window"}));
  // No manifest has named sets; a default set is the only grouping in use.
  for (const auto& [key, manifest] : manifests()) EXPECT_TRUE(manifest.sets.empty()) << key;
}

TEST(PermissionManifests, OwnManifestHasAnAllowAndADenyPerCommand) {
  const auto& own = manifests().at("__app-acl__");
  EXPECT_FALSE(own.default_set.has_value());
  // An allow and a deny for each of 20 commands, the same 20 that the authority test counts as
  // own.
  EXPECT_EQ(own.permissions.size(), 40u);
  struct Case {
    const char* identifier;
    const char* command;
    bool allow;
  };
  for (auto c : std::initializer_list<Case>{
           {"allow-virel-signin-forget-here", "virel_signin_forget_here", true},
           {"deny-virel-signin-forget-here", "virel_signin_forget_here", false},
           {"allow-kova-devtools", "kova_devtools", true},
           {"deny-tts-available", "tts_available", false},
           {"allow-virel-update-begin", "virel_update_begin", true},
           {"allow-virel-window-ctl", "virel_window_ctl", true},
       }) {
    auto it = own.permissions.find(c.identifier);
    ASSERT_NE(it, own.permissions.end()) << c.identifier;
    // Chooses the list the prefix stands for. For "deny-tts-available" that is deny, which must
    // hold just "tts_available", while allow must be empty.
    const auto& listed = c.allow ? it->second.allow : it->second.deny;
    const auto& other = c.allow ? it->second.deny : it->second.allow;
    EXPECT_EQ(listed, std::vector<std::string>{c.command}) << c.identifier;
    EXPECT_TRUE(other.empty()) << c.identifier;
  }
}

TEST(PermissionManifests, EveryPermissionNamesOneCommandAndNoDescription) {
  for (const auto& [key, manifest] : manifests()) {
    for (const auto& [identifier, permission] : manifest.permissions) {
      EXPECT_EQ(permission.identifier, identifier);
      EXPECT_FALSE(permission.description.has_value()) << identifier;
      const bool allow = identifier.starts_with("allow-");
      // Stops on any other prefix, which the lines below would otherwise treat as a deny.
      ASSERT_TRUE(allow || identifier.starts_with("deny-")) << identifier;
      const auto& listed = allow ? permission.allow : permission.deny;
      // Needed before listed[0] is read; it also means no permission covers two commands.
      ASSERT_EQ(listed.size(), 1u) << key << " " << identifier;
      EXPECT_TRUE((allow ? permission.deny : permission.allow).empty()) << identifier;
      // Rebuilds the identifier from the command: "virel_window_ctl" becomes "virel-window-ctl",
      // and the prefix completes it.
      std::string spelled = listed[0];
      std::ranges::replace(spelled, '_', '-');
      EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + spelled);
    }
  }
}

TEST(PermissionManifests, CoreDefaultSetNamesTheNineSets) {
  const auto& core = manifests().at("core");
  // This manifest has no permissions of its own; it only refers to the default sets of the nine
  // plugins, in the order below.
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->identifier, "default");
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(PermissionManifests, CorePluginCounts) {
  // commands counts the plugin's commands, defaults how many of them its default set allows.
  struct Case {
    const char* key;
    size_t commands;
    size_t defaults;
  };
  // The defaults add up to 92, the number of plugin keys the authority grants.
  for (auto c : std::initializer_list<Case>{
           {"core:app", 15, 8},
           {"core:event", 4, 4},
           {"core:image", 5, 5},
           {"core:menu", 22, 22},
           {"core:path", 8, 8},
           {"core:resources", 1, 1},
           {"core:tray", 12, 12},
           {"core:webview", 18, 4},
           {"core:window", 78, 28},
       }) {
    const auto& manifest = manifests().at(c.key);
    // Each command has an allow and a deny: 78 commands in core:window make 156 permissions.
    EXPECT_EQ(manifest.permissions.size(), 2 * c.commands) << c.key;
    ASSERT_TRUE(manifest.default_set.has_value()) << c.key;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->permissions.size(), c.defaults) << c.key;
    // A default set may name only allow permissions that the same manifest defines, so no name in
    // it leads nowhere.
    for (const std::string& identifier : manifest.default_set->permissions) {
      EXPECT_TRUE(identifier.starts_with("allow-")) << c.key << " " << identifier;
      EXPECT_TRUE(manifest.permissions.contains(identifier)) << c.key << " " << identifier;
    }
  }
}

TEST(PermissionManifests, WindowDefaultsGrantQueriesNotSetters) {
  // Refers into the map that manifests() keeps for the whole run, so the reference stays valid.
  const auto& defaults = manifests().at("core:window").default_set->permissions;
  auto has = [&](const char* id) { return std::ranges::find(defaults, id) != defaults.end(); };
  EXPECT_TRUE(has("allow-is-visible"));
  // Not every default is a query: this toggle is in the set as well.
  EXPECT_TRUE(has("allow-internal-toggle-maximize"));
  for (const char* setter :
       {"allow-close", "allow-hide", "allow-show", "allow-set-size", "allow-set-position",
        "allow-set-title", "allow-set-focus", "allow-start-dragging"}) {
    EXPECT_FALSE(has(setter)) << setter;
  }
}
