/*
 * Pins down what permission_authority() builds: the set of granted command keys, and the entries
 * stored under each. The first test counts the keys by plugin and samples some that must be
 * present or absent; the second walks all keys and holds each to the same four entries. Both read
 * one authority, built on first use. The entry order fixed here is what the indices in the
 * admission tests rely on.
 */
#include <gtest/gtest.h>
#include <manifest/capability.h>

#include <string>
#include <vector>

namespace {
const webshell::PermissionAuthority& authority() {
  static const auto built = virel::manifest::permission_authority();
  return built;
}

// The globs' source texts, so that whole lists can be compared as strings.
std::vector<std::string> glob_texts(const std::vector<weburl::Glob>& globs) {
  std::vector<std::string> texts;
  for (const auto& g : globs) texts.emplace_back(g.source());
  return texts;
}
}  // namespace

TEST(Authority, GrantsTheOwnCommandsAndTheCoreDefaultSets) {
  const auto& granted = authority().granted;
  EXPECT_EQ(granted.size(), 112u);
  size_t own = 0;
  std::map<std::string, size_t> per_plugin;
  for (const auto& [key, entries] : granted) {
    if (key.starts_with("plugin:")) {
      // Cuts out the plugin's name: in "plugin:window|show" the bar is at 13, so 13 - 7 = 6
      // characters from position 7 give "window".
      per_plugin[key.substr(7, key.find('|') - 7)]++;
    } else {
      ++own;
    }
  }
  EXPECT_EQ(own, 20u);
  // Comparing the whole map also catches a plugin that is not expected. The counts add up to 92,
  // and with the 20 own commands to the 112 keys above.
  EXPECT_EQ(per_plugin, (std::map<std::string, size_t>{{"app", 8},
                                                       {"event", 4},
                                                       {"image", 5},
                                                       {"menu", 22},
                                                       {"path", 8},
                                                       {"resources", 1},
                                                       {"tray", 12},
                                                       {"webview", 4},
                                                       {"window", 28}}));
  for (const char* key :
       {"virel_window_ctl", "kova_devtools", "virel_signin_forget_here", "plugin:window|is_visible",
        "plugin:window|internal_toggle_maximize", "plugin:webview|internal_toggle_devtools",
        "plugin:tray|new", "plugin:event|listen", "plugin:resources|close"}) {
    EXPECT_TRUE(granted.contains(key)) << key;
  }
  for (const char* key : {"plugin:window|close", "plugin:window|set_size", "plugin:window|show",
                          "plugin:webview|create_webview_window", "plugin:app|app_hide",
                          "virel_unknown", "tts_stop "}) {
    EXPECT_FALSE(granted.contains(key)) << key;
  }
  EXPECT_TRUE(authority().refused.empty());
  EXPECT_TRUE(authority().command_scopes.empty() && authority().global_scopes.empty());
  EXPECT_TRUE(authority().has_app_manifest);
  // The application's own manifest, "core" and the nine core plugins.
  EXPECT_EQ(authority().manifests.size(), 11u);
}

TEST(Authority, EveryKeyHasTheSameFourEntriesInOrder) {
  const std::vector<std::string> windows{"main", "virel-battle-*", "private-*"};
  size_t entries_total = 0, globs_total = 0;
  for (const auto& [key, entries] : authority().granted) {
    // Stops the test here on a wrong count, because the lines below index entries 0 to 3.
    ASSERT_EQ(entries.size(), 4u) << key;
    EXPECT_EQ(entries[0].origin.kind, webshell::GrantOrigin::Kind::Local) << key;
    EXPECT_FALSE(entries[0].origin.pattern.has_value());
    const char* patterns[] = {"https://app.virel.test", "https://www.virel.test",
                              "https://*.virel.test"};
    // Entry 0 is the local one and has no pattern, so remote entry i belongs to patterns[i - 1].
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(entries[i].origin.kind, webshell::GrantOrigin::Kind::Remote) << key;
      EXPECT_EQ(entries[i].origin.pattern_text, patterns[i - 1]) << key;
      EXPECT_TRUE(entries[i].origin.pattern.has_value()) << key;
    }
    for (const auto& entry : entries) {
      EXPECT_EQ(glob_texts(entry.windows), windows) << key;
      EXPECT_TRUE(entry.webviews.empty()) << key;
      EXPECT_FALSE(entry.scope.has_value()) << key;
      ++entries_total;
      globs_total += entry.windows.size();
    }
  }
  // 112 keys with 4 entries each make 448, and 3 window globs per entry make 1344.
  EXPECT_EQ(entries_total, 448u);
  EXPECT_EQ(globs_total, 1344u);
}
