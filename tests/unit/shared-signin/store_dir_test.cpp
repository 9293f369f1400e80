/*
 * Checks how the environment decides where the sign-in directory is and whether shared sign-in is
 * on. Both tests are tables: a row's variables go through a ScopedEnv made inside the loop, then
 * the function under test is called and its answer compared. The calls take no arguments, so the
 * environment must be set before them.
 */
#include "virel/signin/store_dir.h"

#include <gtest/gtest.h>

#include "scoped_env.h"

namespace virel::signin {
namespace {

using virel::test_support::ScopedEnv;

// nullopt stands for an unset variable and "" for one set to nothing; the rows show both falling
// through to the next choice.
struct DirCase {
  std::optional<std::string> signin_dir;
  std::optional<std::string> runtime_dir;
  std::optional<std::string> tmpdir;
  std::optional<std::string> home;
  const char* want;
};

TEST(SigninDir, FollowsTheEnvironment) {
  // VIREL_SIGNIN_DIR is used verbatim, without a suffix. Otherwise the base is XDG_RUNTIME_DIR,
  // then TMPDIR, then /tmp, and the suffix follows HOME alone: /root ends in d5b83f0a under all
  // three bases.
  for (const auto& c : std::initializer_list<DirCase>{
           {std::nullopt, "/run/user/1000", std::nullopt, std::nullopt,
            "/run/user/1000/virel-signin-84222325"},
           {std::nullopt, "/run/user/1000", std::nullopt, "/home/user",
            "/run/user/1000/virel-signin-09ba673d"},
           {std::nullopt, "/run/user/0", std::nullopt, "/root",
            "/run/user/0/virel-signin-d5b83f0a"},
           {"", "/run/user/0", std::nullopt, "/root", "/run/user/0/virel-signin-d5b83f0a"},
           {"/srv/shared signin", "/run/user/0", std::nullopt, "/root", "/srv/shared signin"},
           {std::nullopt, "", "/var/tmp", "/root", "/var/tmp/virel-signin-d5b83f0a"},
           {std::nullopt, std::nullopt, std::nullopt, "/root", "/tmp/virel-signin-d5b83f0a"},
           {std::nullopt, std::nullopt, "", "/root", "/tmp/virel-signin-d5b83f0a"},
           // A HOME that is not UTF-8 hashes like no HOME at all.
           {std::nullopt, "/run/user/1", std::nullopt, "/home/\xff",
            "/run/user/1/virel-signin-84222325"},
       }) {
    ScopedEnv env;
    env.set("VIREL_SIGNIN_DIR", c.signin_dir)
        .set("XDG_RUNTIME_DIR", c.runtime_dir)
        .set("TMPDIR", c.tmpdir)
        .set("HOME", c.home);
    EXPECT_EQ(signin_dir(), c.want) << c.want;
  }
}

struct GateCase {
  std::optional<std::string> value;
  bool enabled;
};

TEST(SharedSigninGate, OffOnlyForATrimmedZero) {
  // The 0xff byte is joined on at run time because a literal "\xff0" would read the 0 as part of
  // the hexadecimal escape.
  for (const auto& c : std::initializer_list<GateCase>{
           {"0", false},
           {"  0\t", false},
           {"0\n", false},
           {"\u20030", false},  // em space, then 0
           {"0\u2003", false},
           {"00", true},
           {"false", true},
           {"", true},
           {std::nullopt, true},
           {"1", true},
           {"0 0", true},
           {std::string(1, '\xff') + "0", true},
       }) {
    ScopedEnv env;
    env.set("VIREL_SHARED_SIGNIN", c.value);
    EXPECT_EQ(shared_signin_enabled(), c.enabled) << (c.value ? *c.value : "(unset)");
  }
}

}  // namespace
}  // namespace virel::signin
