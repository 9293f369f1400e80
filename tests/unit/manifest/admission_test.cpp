/*
 * Asks webshell::admit_command which grant entries it keeps for a command key, a window label and
 * a call origin, using the authority the program itself builds. The helper admit() turns the kept
 * pointers into positions in the key's list of entries, so that a table can state its expectation
 * as a few numbers. The table tests then concentrate on one input each, first the origin, then the
 * label, then the key, and hold the others to values that pass. The authority is built once and
 * shared by them.
 */
#include <gtest/gtest.h>
#include <manifest/capability.h>
#include <webshell/acl.h>

#include <string>
#include <vector>

namespace {

// Built on the first call and kept until the process ends, so pointers to its entries stay valid.
const webshell::PermissionAuthority& authority() {
  static const auto built = virel::manifest::permission_authority();
  return built;
}

webshell::CallOrigin remote(const char* address) {
  auto url = weburl::parse(address);
  EXPECT_TRUE(url.has_value()) << address;
  return *url;
}

// Indices of the kept entries, or none when the call is refused.
std::optional<std::vector<size_t>> admit(const std::string& key, const std::string& label,
                                         const webshell::CallOrigin& origin) {
  auto kept = webshell::admit_command(authority(), key, label, label, origin);
  if (!kept) return std::nullopt;
  // Reached only for an admitted call. If a key without a list were ever admitted, at() would
  // throw and fail the test.
  const auto& entries = authority().granted.at(key);
  std::vector<size_t> indices;
  for (const webshell::CommandGrant* grant : *kept) {
    // The distance from the first element is the index. It holds because the kept pointers point
    // into the authority's own vector, not at copies.
    indices.push_back(static_cast<size_t>(grant - entries.data()));
  }
  return indices;
}

using Kept = std::optional<std::vector<size_t>>;
// Differs from an empty list: a call admitted with no entries would not compare equal to a
// refusal.
const Kept kRefused = std::nullopt;

}  // namespace

TEST(Admission, OriginsDecideWhichEntriesAreKept) {
  struct Case {
    const char* origin;  // nullptr: the application's own content
    Kept want;
  };
  // Entry 0 is for own content, 1 for the app host, 2 for the www host and 3 for any subdomain.
  // The app host thus matches 1 and 3, cdn only 3, and the bare domain none, since the wildcard
  // wants something before the dot. Path, query, letter case of the host and the default port 443
  // make no difference; another scheme or port does.
  for (const auto& c : std::initializer_list<Case>{
           {nullptr, std::vector<size_t>{0}},
           {"https://app.virel.test/app/mapquill?standalone=1#top", std::vector<size_t>{1, 3}},
           {"https://app.virel.test/", std::vector<size_t>{1, 3}},
           {"https://app.virel.test/any/where?x=%20#f", std::vector<size_t>{1, 3}},
           {"https://app.virel.test:443/app/mapquill", std::vector<size_t>{1, 3}},
           {"https://APP.VIREL.TEST/", std::vector<size_t>{1, 3}},
           {"https://www.virel.test/app/mapquill", std::vector<size_t>{2, 3}},
           {"https://cdn.virel.test/", std::vector<size_t>{3}},
           {"https://a.b.virel.test/x", std::vector<size_t>{3}},
           {"https://app.virel.test:8443/", kRefused},
           {"http://app.virel.test/", kRefused},
           {"http://app.virel.test:443/", kRefused},
           {"wss://app.virel.test/", kRefused},
           {"https://virel.test/", kRefused},
           {"https://evilvirel.test/", kRefused},
           {"https://app.virel.test.evil.example/", kRefused},
           {"https://evil.example/", kRefused},
           {"data:text/html,<p>x</p>", kRefused},
       }) {
    webshell::CallOrigin origin =
        c.origin ? remote(c.origin) : webshell::CallOrigin(webshell::LocalOrigin{});
    // One command of a core plugin and one of the application's own, which must give the same
    // result.
    for (const char* key : {"plugin:window|is_visible", "virel_window_ctl"}) {
      EXPECT_EQ(admit(key, "main", origin), c.want)
          << key << " from " << (c.origin ? c.origin : "(own content)");
    }
  }
}

TEST(Admission, AnOpaqueOriginIsNoAddress) {
  // A sandboxed frame's origin is "null": it cannot become a remote origin at all.
  EXPECT_FALSE(weburl::parse("null").has_value());
}

TEST(Admission, WindowLabelsMustMatchAGlob) {
  struct Case {
    const char* label;
    bool admitted;
  };
  // A star also matches nothing, so "private-" passes while "private" lacks the hyphen. Globs
  // cover the whole label and respect case, which rules out "mainx" and "Main".
  for (auto c : std::initializer_list<Case>{
           {"main", true},
           {"private-", true},
           {"private-x1", true},
           {"virel-battle-", true},
           {"virel-battle-x", true},
           {"virel-battle-a-b", true},
           {"Main", false},
           {"MAIN", false},
           {"mainx", false},
           {"main ", false},
           {" main", false},
           {"private", false},
           {"Private-x", false},
           {"virel-battle", false},
           {"virel-game", false},
           {"", false},
       }) {
    for (const char* origin : {"https://app.virel.test/app/mapquill", "https://www.virel.test/",
                               "https://x.y.virel.test/"}) {
      EXPECT_EQ(admit("plugin:window|is_visible", c.label, remote(origin)).has_value(), c.admitted)
          << c.label << " " << origin;
    }
    // Own content is admitted through entry 0, which carries the same window globs, so the label
    // restricts it too.
    EXPECT_EQ(admit("tts_speak", c.label, webshell::LocalOrigin{}).has_value(), c.admitted)
        << c.label << " own content";
  }
}

TEST(Admission, OnlyGrantedKeysPass) {
  struct Case {
    const char* key;
    bool admitted;
  };
  // Keys are compared exactly: a trailing space or other letter case is a different key. Belonging
  // to a core plugin is not enough either, as "plugin:window|close" shows.
  for (auto c : std::initializer_list<Case>{
           {"kova_devtools", true},
           {"kova_private_window", true},
           {"kova_set_options", true},
           {"virel_signin_forget_here", true},
           {"plugin:tray|new", true},
           {"plugin:event|listen", true},
           {"plugin:window|close", false},
           {"plugin:window|set_size", false},
           {"plugin:webview|webview_close", false},
           {"plugin:window|IS_VISIBLE", false},
           {"virel_unknown_command", false},
           {"tts_stop ", false},
           {"TTS_STOP", false},
           {"", false},
       }) {
    // This label and address pass in the tests above, so a refusal here comes from the key.
    EXPECT_EQ(admit(c.key, "main", remote("https://app.virel.test/app/mapquill")).has_value(),
              c.admitted)
        << c.key;
  }
}
