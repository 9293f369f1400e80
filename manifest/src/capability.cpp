/*
 * Turns the application's single capability into a table from command key to grants. The
 * capability lists permission references; each is looked up in the manifests and expanded to
 * command keys, collected in a set so that duplicates merge. Each key then receives the same list
 * of origins and window globs. A reference that leads nowhere ends the process, so the names used
 * here and in the manifests must agree.
 */
#include <manifest/capability.h>
#include <manifest/permission_manifests.h>
#include <weburl/glob.h>
#include <weburl/url_pattern.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform_origins.h"

namespace virel::manifest {

namespace {

[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "the application capability is broken: %s\n", what.c_str());
  std::abort();
}

// Command names granted by one permission reference: an own permission identifier, or
// "core:PLUGIN:SET" naming a set of a core manifest.
void collect_keys(const std::map<std::string, webshell::Manifest>& manifests,
                  const std::string& reference, std::set<std::string>& keys) {
  // Splits at the last colon: "core:window:default" gives manifest "core:window" and set
  // "default". Own permission identifiers contain no colon, which is how the two kinds are told
  // apart.
  size_t colon = reference.rfind(':');
  if (colon == std::string::npos) {
    const auto& own = manifests.at(std::string(kAppManifestKey)).permissions;
    auto it = own.find(reference);
    if (it == own.end()) fatal("no own permission " + reference);
    // Own commands are keyed by their bare name, such as "tts_speak", without a plugin prefix.
    keys.insert(it->second.allow.begin(), it->second.allow.end());
    return;
  }
  std::string manifest_key = reference.substr(0, colon);
  std::string set_name = reference.substr(colon + 1);
  auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end() || !manifest->second.default_set ||
      manifest->second.default_set->identifier != set_name) {
    fatal("no permission set " + reference);
  }
  // Drops the part up to the first colon, so "core:window" yields keys of the form
  // "plugin:window|is_visible", the form in which admission is asked about plugin commands.
  std::string plugin = manifest_key.substr(manifest_key.find(':') + 1);
  for (const std::string& identifier : manifest->second.default_set->permissions) {
    auto permission = manifest->second.permissions.find(identifier);
    if (permission == manifest->second.permissions.end()) fatal("no permission " + identifier);
    for (const std::string& command : permission->second.allow) {
      keys.insert("plugin:" + plugin + "|" + command);
    }
  }
}

std::vector<weburl::Glob> compile_globs(const std::vector<std::string>& texts) {
  std::vector<weburl::Glob> globs;
  for (const std::string& text : texts) globs.push_back(weburl::Glob::compile(text));
  return globs;
}

}  // namespace

Capability application_capability() {
  Capability capability;
  capability.windows = {"main", "virel-battle-*", "private-*"};
  capability.local = true;
  capability.remote_patterns = {"https://" + std::string(kPlatformHost),
                                "https://" + std::string(kPlatformHost2),
                                "https://*." + std::string(kPlatformDomain)};
  // Taking the names from own_commands() means that a command added there is granted here without
  // a further edit.
  for (std::string_view command : own_commands()) {
    capability.permissions.push_back(permission_identifier(Grant::Allow, command));
  }
  // Each name needs a manifest with a default set, or collect_keys ends the process.
  for (std::string_view plugin :
       {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    capability.permissions.push_back("core:" + std::string(plugin) + ":default");
  }
  return capability;
}

webshell::PermissionAuthority permission_authority() {
  webshell::PermissionAuthority authority;
  // Must be filled before the keys are collected, since collect_keys looks each reference up in
  // it.
  authority.manifests = permission_manifests();
  authority.has_app_manifest = true;

  Capability capability = application_capability();
  std::set<std::string> keys;  // byte order
  for (const std::string& reference : capability.permissions) {
    collect_keys(authority.manifests, reference, keys);
  }

  // With local content on and three remote patterns, each key gets four entries, all limited to
  // the same windows.
  for (const std::string& key : keys) {
    std::vector<webshell::CommandGrant> entries;
    if (capability.local) {
      // The empty last field carries no remote origin: this is the entry for local content.
      entries.push_back({std::nullopt, compile_globs(capability.windows), {}, {}});
    }
    for (const std::string& text : capability.remote_patterns) {
      auto pattern = weburl::compile_remote_pattern(text);
      if (!pattern) fatal("address pattern " + text);
      // The pattern's text is kept beside its compiled form, which is moved in because it is not
      // needed again.
      webshell::GrantOrigin origin{webshell::GrantOrigin::Kind::Remote, text, std::move(*pattern)};
      entries.push_back({std::nullopt, compile_globs(capability.windows), {}, std::move(origin)});
    }
    authority.granted.emplace(key, std::move(entries));
  }
  return authority;
}

}  // namespace virel::manifest
