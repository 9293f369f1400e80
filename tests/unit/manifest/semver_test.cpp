/*
 * Runs parse_semver over texts it must accept or refuse, then checks that to_string() gives an
 * accepted text back unchanged.
 */
#include <gtest/gtest.h>
#include <manifest/semver.h>

using virel::manifest::parse_semver;

TEST(SemVer, ParsesNumbersPreReleaseAndBuild) {
  struct Case {
    const char* text;
    bool ok;
    webshell::SemVer want;
  };
  // The first hyphen starts the pre-release and later ones belong to it: "1.2.3-rc-1+sha.abc"
  // splits into "rc-1" and "sha.abc". Leading zeros, empty identifiers, a fourth number and stray
  // spaces are refused.
  for (const auto& c : std::initializer_list<Case>{
           {"1.0.0", true, {1, 0, 0, "", ""}},
           {"10.20.30", true, {10, 20, 30, "", ""}},
           {"1.2.3-beta.1", true, {1, 2, 3, "beta.1", ""}},
           {"1.2.3+build.7", true, {1, 2, 3, "", "build.7"}},
           {"1.2.3-rc-1+sha.abc", true, {1, 2, 3, "rc-1", "sha.abc"}},
           {"1.0", false, {}},
           {"1.0.0.14", false, {}},
           {"01.0.0", false, {}},
           {"1.0.x", false, {}},
           {"1.0.0-", false, {}},
           {"1.0.0+", false, {}},
           {"1.0.0-a..b", false, {}},
           {"-1.0.0", false, {}},
           {" 1.0.0", false, {}},
           {"", false, {}},
       }) {
    auto got = parse_semver(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    // For a refused text, want is only a filler and is not compared.
    if (got) {
      EXPECT_EQ(*got, c.want) << c.text;
    }
  }
}

TEST(SemVer, PrintsBackTheVersion) {
  for (const char* text : {"1.0.0", "1.2.3-beta.1", "1.2.3-rc+sha.abc"}) {
    EXPECT_EQ(parse_semver(text)->to_string(), text);
  }
}
