#include "update/update_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "fixtures.h"
#include "scoped_env.h"

namespace virel::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using virel::test_support::ScopedEnv;

TEST(UpdateTempDir, TmpdirElseTmp) {
  ScopedEnv env;
  env.set("TMPDIR", "/var/tmp/mine");
  EXPECT_EQ(update_temp_dir(), "/var/tmp/mine");
  env.set("TMPDIR", "");
  EXPECT_EQ(update_temp_dir(), "/tmp");
  env.set("TMPDIR", std::nullopt);
  EXPECT_EQ(update_temp_dir(), "/tmp");
}

TEST(UpdateFolder, CreatedPrivateWithItsParents) {
  TempDir base;
  const auto folder = update_folder_path(base.path() / "a" / "b");
  ASSERT_TRUE(create_update_folder(folder));
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(open_update_folder(folder));
}

struct PlantCase {
  const char* what;
  std::function<bool(const fs::path& folder, const fs::path& base)> plant;  // false: cannot here
  const char* reason;  // none: the folder is used
};

TEST(UpdateFolder, UsesAnExistingFolderOnlyWhenPrivateToThisUser) {
  auto make_dir = [](const fs::path& p, mode_t mode) {
    return ::mkdir(p.c_str(), 0700) == 0 && ::chmod(p.c_str(), mode) == 0;
  };
  for (const auto& c : std::initializer_list<PlantCase>{
           {"own private folder", [&](auto&f, auto&) { return make_dir(f, 0700); }, nullptr},
           {"own folder others may read", [&](auto&f, auto&) { return make_dir(f, 0755); },
            nullptr},
           {"link to an own folder",
            [&](auto&f, auto&base) {
              return make_dir(base / "elsewhere", 0700) &&
                     ::symlink((base / "elsewhere").c_str(), f.c_str()) == 0;
            },
            "it is a link"},
           {"dangling link",
            [](auto&f, auto&base) { return ::symlink((base / "nowhere").c_str(), f.c_str()) == 0; },
            "it is a link"},
           {"plain file",
            [](auto&f, auto&) {
              testing::write_file(f, "x");
              return true;
            },
            "it is not a directory"},
           {"group may write", [&](auto&f, auto&) { return make_dir(f, 0770); },
            "writable by group or others"},
           {"others may write", [&](auto&f, auto&) { return make_dir(f, 0703); },
            "writable by group or others"},
           {"shared sticky folder", [&](auto&f, auto&) { return make_dir(f, 01777); },
            "writable by group or others"},
           {"another user's folder",
            [&](auto&f, auto&) {
              return make_dir(f, 0700) && ::chown(f.c_str(), 65534, 65534) == 0;
            },
            "owned by another user"},
       }) {
    TempDir base;
    const auto folder = update_folder_path(base.path());
    if (!c.plant(folder, base.path())) {
      // Only root may give a folder away.
      if (::geteuid() == 0) ADD_FAILURE() << c.what << ": could not be set up";
      continue;
    }
    ASSERT_TRUE(create_update_folder(folder)) << c.what;
    auto opened = open_update_folder(folder);
    if (c.reason == nullptr) {
      EXPECT_TRUE(opened) << c.what << ": " << opened.error().text;
    } else {
      ASSERT_FALSE(opened) << c.what;
      EXPECT_EQ(opened.error().kind, FolderFailure::Kind::Unsafe) << c.what;
      EXPECT_EQ(opened.error().text, "unsafe update folder " + folder.string() + ": " + c.reason)
          << c.what;
    }
  }
}

TEST(UpdateFolder, MissingFolderIsTheSystemError) {
  TempDir base;
  auto opened = open_update_folder(update_folder_path(base.path()));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, FolderFailure::Kind::System);
  EXPECT_EQ(opened.error().text, "No such file or directory (os error 2)");
}

TEST(UpdateFolder, FilesInsideAreNotReachedThroughLinks) {
  TempDir base;
  const auto folder = update_folder_path(base.path());
  ASSERT_TRUE(create_update_folder(folder));
  testing::write_file(base.path() / "victim", "keep");
  ASSERT_EQ(::symlink((base.path() / "victim").c_str(), (folder / "Setup.exe").c_str()), 0);
  auto dir = open_update_folder(folder);
  ASSERT_TRUE(dir);
  auto file = open_in_update_folder(*dir, "Setup.exe", O_WRONLY | O_TRUNC);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), ELOOP);
  EXPECT_EQ(testing::read_file(base.path() / "victim"), "keep");
}

}  // namespace
}  // namespace virel::shell
