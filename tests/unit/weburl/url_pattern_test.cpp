// The page-address patterns that the permission table compiles, and what they admit.
#include "weburl/url_pattern.h"

#include <gtest/gtest.h>

namespace {

using weburl::Component;

struct AddressCase {
  const char* address;
  bool app;       // "https://app.virel.test"
  bool www;       // "https://www.virel.test"
  bool wildcard;  // "https://*.virel.test"
};

TEST(RemotePattern, AdmitsTheOriginsOnTheDefaultPortOnly) {
  auto app = weburl::compile_remote_pattern("https://app.virel.test");
  auto www = weburl::compile_remote_pattern("https://www.virel.test");
  auto wildcard = weburl::compile_remote_pattern("https://*.virel.test");
  ASSERT_TRUE(app && www && wildcard);
  for (auto c : std::initializer_list<AddressCase>{
           {"https://app.virel.test/", true, false, true},
           {"https://app.virel.test", true, false, true},
           {"https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14", true, false, true},
           {"https://app.virel.test/any/path?q=1#fragment", true, false, true},
           {"https://app.virel.test:443/", true, false, true},
           {"https://app.virel.test:8443/", false, false, false},
           {"https://app.virel.test:80/", false, false, false},
           {"http://app.virel.test/", false, false, false},
           {"wss://app.virel.test/", false, false, false},
           {"https://www.virel.test/x", false, true, true},
           {"https://virel.test/", false, false, false},
           {"https://a.b.virel.test/", false, false, true},
           {"https://evil.test/", false, false, false},
           {"https://evilvirel.test/", false, false, false},
           {"https://app.virel.test.evil.test/", false, false, false},
           {"https://app.virel.test\\@evil.test/", true, false, true},
           {"https://app.virel.test@evil.test/", false, false, false},
           {"https://user:secret@app.virel.test/", true, false, true},
           {"https://ap\tp.virel.te\nst/", true, false, true},
           {"\n https://app.virel.test/\r\n", true, false, true},
           {"HTTPS://APP.VIREL.TEST/", true, false, true},
           {"https://APP.virel.test:0443/", true, false, true},
           {"https://app%2Evirel.test/", true, false, true},
           {"https://app.virel.test./", false, false, false},
           {"not an address", false, false, false},
       }) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(app->test(c.address), c.app);
    EXPECT_EQ(www->test(c.address), c.www);
    EXPECT_EQ(wildcard->test(c.address), c.wildcard);
    if (auto url = weburl::parse(c.address)) {
      EXPECT_EQ(wildcard->test(*url), c.wildcard);
    }
  }
}

TEST(RemotePattern, CompiledComponents) {
  struct Want {
    const char* text;
    const char* components[8];  // protocol .. hash
  };
  for (auto c : std::initializer_list<Want>{
           {"https://*.virel.test", {"https", "*", "*", "*.virel.test", "", "*", "*", "*"}},
           {"https://app.virel.test/", {"https", "*", "*", "app.virel.test", "", "*", "*", "*"}},
           {"https://app.virel.test/?#", {"https", "*", "*", "app.virel.test", "", "*", "*", "*"}},
           {"https://app.virel.test:8443/app/x?a=1",
            {"https", "*", "*", "app.virel.test", "8443", "/app/x", "a=1", "*"}},
           // A '?' after a wildcard or a group is its modifier, not the start of a query.
           {"https://app.virel.test/app/*?",
            {"https", "*", "*", "app.virel.test", "", "/app/*?", "*", "*"}},
           {"https://:sub.virel.test", {"https", "*", "*", ":sub.virel.test", "", "*", "*", "*"}},
       }) {
    SCOPED_TRACE(c.text);
    auto pattern = weburl::compile_remote_pattern(c.text);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(pattern->component(static_cast<Component>(i)), c.components[i]) << i;
    }
  }
}

TEST(RemotePattern, SegmentGroupsAndModifiers) {
  auto sub = weburl::compile_remote_pattern("https://:sub.virel.test/app/:name{/edit}?");
  ASSERT_TRUE(sub.has_value());
  EXPECT_TRUE(sub->test("https://app.virel.test/app/mapquill"));
  EXPECT_TRUE(sub->test("https://app.virel.test/app/mapquill/edit"));
  EXPECT_FALSE(sub->test("https://app.virel.test/app/mapquill/"));
  EXPECT_FALSE(sub->test("https://a.b.virel.test/app/mapquill"));  // a segment stops at a dot
  EXPECT_FALSE(sub->test("https://app.virel.test/app/a/b"));
}

TEST(RemotePattern, RefusesWhatItCannotMatchExactly) {
  for (const char* text : {
           "https://(app|www).virel.test",
           "https://app.virel.test/:id(\\d+)",
           "https://app.virel.test/{",
           "https://app.virel.test/:a/:a",
           "/relative/only",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(weburl::compile_remote_pattern(text).has_value());
  }
  auto regexp = weburl::compile_remote_pattern("https://(app|www).virel.test");
  EXPECT_EQ(regexp.error().message.find("regular-expression groups are not supported"), 0u);
  // The two groups that mean a wildcard are no regular expressions.
  auto full = weburl::compile_remote_pattern("https://(.*).virel.test");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->component(Component::Hostname), "*.virel.test");
}

}  // namespace
