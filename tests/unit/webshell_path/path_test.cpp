/*
 * Tables of path texts with the results expected from the path functions. Apart from the base
 * directories, which come from the environment, the results follow from the text alone: none of
 * these paths is created, and `resolve` is given its working directory as an argument.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "path_ops.h"
#include "scoped_env.h"

namespace webshell::path {
namespace {

struct OneCase {
  const char* path;
  const char* want;
};

// A `..` removes the name before it. In `a/../../b` the first one removes `a` and the second finds
// nothing, so it stays and gives `../b`; after a leading slash it is dropped instead, as in `/..`.
// An empty result becomes `.`, and `...` is an ordinary name.
TEST(PathNormalize, FoldsDotsSlashesAndParents) {
  for (auto c : std::initializer_list<OneCase>{
           {"", "."},
           {".", "."},
           {"/", "/"},
           {"//", "/"},
           {"a/b/c", "a/b/c"},
           {"a//b/./c/", "a/b/c"},
           {"a/b/../c", "a/c"},
           {"a/..", "."},
           {"../a", "../a"},
           {"a/../../b", "../b"},
           {"../../x/..", "../.."},
           {"/..", "/"},
           {"/../a/./b/..", "/a"},
           {"/a/b/../../..", "/"},
           {"./.hidden", ".hidden"},
           {"...", "..."},
       }) {
    EXPECT_EQ(normalize(c.path), c.want) << c.path;
  }
}

// Trailing slashes are ignored, so `/a/b/` has the base `b`. A dot at the start of a name begins
// no extension: `.bashrc` has none, but `.bashrc.old` has `.old`. A path without a directory part
// answers `.`.
TEST(PathNames, BaseDirAndExtension) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
    const char* ext;
  };
  for (auto c : std::initializer_list<Case>{
           {"", "", ".", ""},
           {"/", "", "/", ""},
           {"file", "file", ".", ""},
           {"/a/b/file.txt", "file.txt", "/a/b", ".txt"},
           {"/a/b/", "b", "/a", ""},
           {"a//b//", "b", "a", ""},
           {"/file", "file", "/", ""},
           {"//file", "file", "/", ""},
           {"archive.tar.gz", "archive.tar.gz", ".", ".gz"},
           {".bashrc", ".bashrc", ".", ""},
           {".bashrc.old", ".bashrc.old", ".", ".old"},
           {"name.", "name.", ".", "."},
           {"..", "..", ".", ""},
           {"a/.", ".", "a", ""},
           {"dir.d/file", "file", "dir.d", ""},
       }) {
    EXPECT_EQ(basename(c.path), c.base) << c.path;
    EXPECT_EQ(dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(extname(c.path), c.ext) << c.path;
  }
}

// The extension is cut as plain text, so `json` without its dot leaves `map.`. A name that
// consists of nothing else is kept whole, so the result does not become empty.
TEST(PathBasename, CutsTheGivenExtensionOnlyOffTheEnd) {
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  };
  for (auto c : std::initializer_list<Case>{
           {"/a/map.json", ".json", "map"},
           {"/a/map.json", "json", "map."},
           {"/a/map.json", ".txt", "map.json"},
           {"/a/.json", ".json", ".json"},
           {"/a/json", "json", "json"},
           {"/a/map.json/", ".json", "map"},
           {"/a/map.json", "", "map.json"},
       }) {
    EXPECT_EQ(basename(c.path, std::string_view(c.ext)), c.want) << c.path << " " << c.ext;
  }
}

// The tilde is an ordinary character here and is not expanded to the home directory.
TEST(PathIsAbsolute, OnlyALeadingSlash) {
  EXPECT_TRUE(is_absolute("/"));
  EXPECT_TRUE(is_absolute("/a/../b"));
  EXPECT_FALSE(is_absolute(""));
  EXPECT_FALSE(is_absolute("a/b"));
  EXPECT_FALSE(is_absolute("./a"));
  EXPECT_FALSE(is_absolute("~/a"));
}

struct ListCase {
  std::vector<std::string> parts;
  const char* want;
};

// A later part with a leading slash does not start again at the root: `/a`, `b/`, `/c` gives
// `/a/b/c`. Empty parts add nothing.
TEST(PathJoin, ConcatenatesThenNormalizes) {
  for (const auto& c : std::initializer_list<ListCase>{
           {{}, "."},
           {{"", ""}, "."},
           {{"a", "b", "c"}, "a/b/c"},
           {{"/a", "b/", "/c"}, "/a/b/c"},
           {{"a", "", "b"}, "a/b"},
           {{"a", "..", "..", "b"}, "../b"},
           {{"/", ".."}, "/"},
           {{"/a/b", "../c/./d"}, "/a/c/d"},
       }) {
    EXPECT_EQ(join(c.parts), c.want);
  }
}

// Here, unlike in `join`, an absolute part discards all before it: `/etc`, `/usr`, `lib/..`
// becomes `/usr/lib/..` and then `/usr`. An empty part changes nothing, and surplus `..` parts
// stop at the root.
TEST(PathResolve, StartsAtTheLastAbsolutePartOrTheWorkingDirectory) {
  for (const auto& c : std::initializer_list<ListCase>{
           {{}, "/work/dir"},
           {{""}, "/work/dir"},
           {{"a", "b"}, "/work/dir/a/b"},
           {{"../x"}, "/work/x"},
           {{"/etc", "a"}, "/etc/a"},
           {{"/etc", "/usr", "lib/.."}, "/usr"},
           {{"a", "/b", ""}, "/b"},
           {{"../../../../.."}, "/"},
       }) {
    EXPECT_EQ(resolve(c.parts, "/work/dir"), c.want);
  }
}

TEST(PathBaseDirectory, FollowsTheXdgVariablesAndTheIdentifier) {
  // GLib reads these once, on its first lookup; this is the process's first.
  virel::test_support::ScopedEnv env;
  // All four have to be set before the first `base_directory` call. A later test in this process
  // that sets other XDG values would still get these.
  env.set("HOME", "/home/tester")
      .set("XDG_CACHE_HOME", "/x/cache")
      .set("XDG_CONFIG_HOME", "/x/config")
      .set("XDG_DATA_HOME", "/x/data");
  struct Case {
    const char* name;
    const char* want;  // null: unknown
  };
  // Names are matched with their case, so `Home` is unknown. The `app_` names add the identifier
  // to the matching base, and the log directory lies below the data directory, not the cache.
  for (auto c : std::initializer_list<Case>{
           {"home", "/home/tester"},
           {"cache", "/x/cache"},
           {"config", "/x/config"},
           {"data", "/x/data"},
           {"local_data", "/x/data"},
           {"font", "/x/data/fonts"},
           {"app_config", "/x/config/org.example.app"},
           {"app_data", "/x/data/org.example.app"},
           {"app_local_data", "/x/data/org.example.app"},
           {"app_cache", "/x/cache/org.example.app"},
           {"app_log", "/x/data/org.example.app/logs"},
           {"Home", nullptr},
           {"", nullptr},
           {"executable", nullptr},
       }) {
    auto got = base_directory(c.name, "org.example.app");
    if (c.want) {
      EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.name;
    } else {
      EXPECT_FALSE(got) << c.name;
    }
  }
  // Without an identifier there is no directory of the application's own.
  EXPECT_FALSE(base_directory("app_data", ""));
}

}  // namespace
}  // namespace webshell::path
