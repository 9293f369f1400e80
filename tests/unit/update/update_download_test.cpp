#include "update/update_download.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "fixtures.h"

namespace virel::shell {
namespace {

namespace fs = std::filesystem;
using testing::encode_base64;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class Download : public ::testing::Test {
 protected:
  fs::path folder() const { return base_.path() / "virel-update"; }
  std::string begin(std::string_view filename, std::uint64_t total = 0) {
    auto path = begin_download(slot_, filename, total, base_.path());
    EXPECT_TRUE(path) << filename << ": " << path.error();
    return path.value_or("");
  }
  PendingDownload pending() {
    std::lock_guard lock(slot_.mutex);
    return slot_.download;
  }

  TempDir base_;
  UpdateSlot slot_;
};

TEST_F(Download, BeginCreatesAnEmptyFileUnderTheFilteredName) {
  const auto path = begin("C:\\Users\\me\\..Setup 1.2.EXE..", 3);
  EXPECT_EQ(path, (folder() / "Setup1.2.EXE").string());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(pending().path, path);
  EXPECT_EQ(pending().total, 3u);
  EXPECT_EQ(pending().received, 0u);
}

TEST_F(Download, BeginRefusesBadNamesAndKindsWithoutTouchingAnything) {
  struct Case {
    const char* filename;
    const char* error;
  };
  for (auto c : std::initializer_list<Case>{
           {"updates/", "bad installer name"},
           {"....", "bad installer name"},
           {"notes.txt", "unsupported installer kind"},
           {"setup.exe.zip", "unsupported installer kind"},
       }) {
    auto path = begin_download(slot_, c.filename, 0, base_.path());
    ASSERT_FALSE(path) << c.filename;
    EXPECT_EQ(path.error(), c.error) << c.filename;
  }
  EXPECT_FALSE(pending().path);
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(Download, BeginTruncatesAndReplacesTheEarlierDownload) {
  const auto first = begin("a.deb", 10);
  ASSERT_TRUE(append_chunk(slot_, encode_base64("abc")));
  write_file(folder() / "b.deb", "stale");
  const auto second = begin("b.deb");
  EXPECT_EQ(fs::file_size(second), 0u);
  EXPECT_EQ(read_file(first), "abc");  // the earlier file stays
  EXPECT_EQ(pending().path, second);
  EXPECT_EQ(pending().total, 0u);
  EXPECT_EQ(pending().received, 0u);
}

TEST_F(Download, BeginDoesNotFollowAPlantedLink) {
  ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
  write_file(base_.path() / "victim", "keep");
  ASSERT_EQ(::symlink((base_.path() / "victim").c_str(), (folder() / "Setup.exe").c_str()), 0);
  auto path = begin_download(slot_, "Setup.exe", 0, base_.path());
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(base_.path() / "victim"), "keep");
  EXPECT_FALSE(pending().path);
}

TEST_F(Download, BeginRefusesAnUnsafeFolder) {
  ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);
  auto path = begin_download(slot_, "Setup.exe", 0, base_.path());
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(),
            "unsafe update folder " + folder().string() + ": writable by group or others");
  EXPECT_FALSE(fs::exists(folder() / "Setup.exe"));
}

TEST_F(Download, ChunksAppendAndReportProgress) {
  struct Step {
    const char* data;
    UpdateProgress want;
  };
  const auto path = begin("Setup.exe", 3);
  for (auto s : std::initializer_list<Step>{
           {"aA==", {1, 3, 33}},
           {"", {1, 3, 33}},
           {"aQ", {2, 3, 67}},
           {"aG k\n=ZZZ", {4, 3, 100}},
       }) {
    auto progress = append_chunk(slot_, s.data);
    ASSERT_TRUE(progress) << s.data << ": " << progress.error();
    EXPECT_EQ(progress->received, s.want.received) << s.data;
    EXPECT_EQ(progress->total, s.want.total) << s.data;
    EXPECT_EQ(progress->percent, s.want.percent) << s.data;
  }
  EXPECT_EQ(read_file(path), "hihi");
  EXPECT_EQ(pending().received, 4u);
}

TEST_F(Download, WithoutATotalEveryChunkHasNoPercent) {
  begin("Setup.exe");
  for (int i = 0; i < 3; ++i) {
    auto progress = append_chunk(slot_, "aGk=");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->percent, -1);
  }
}

TEST_F(Download, ChunkFailuresLeaveTheCountAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> before;
    const char* data;
    std::string error;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"bad base64", [](auto&) {}, "aGk*", "bad base64"},
           {"file removed", [](auto& p) { fs::remove(p); },
            "aGk=", "No such file or directory (os error 2)"},
           {"file swapped for a link",
            [&](auto& p) {
              fs::remove(p);
              write_file(base_.path() / "victim", "keep");
              fs::create_symlink(base_.path() / "victim", p);
            },
            "aGk=", "Too many levels of symbolic links (os error 40)"},
           {"folder swapped for a link",
            [&](auto&) {
              fs::rename(folder(), base_.path() / "moved");
              fs::create_directory_symlink(base_.path() / "moved", folder());
            },
            "aGk=", "unsafe update folder " + folder().string() + ": it is a link"},
       }) {
    const auto path = begin("Setup.exe");
    ASSERT_TRUE(append_chunk(slot_, "aGk="));
    c.before(path);
    auto progress = append_chunk(slot_, c.data);
    ASSERT_FALSE(progress) << c.what;
    EXPECT_EQ(progress.error(), c.error) << c.what;
    EXPECT_EQ(pending().received, 2u) << c.what;
    fs::remove_all(folder());
    fs::remove_all(base_.path() / "moved");
    if (fs::exists(base_.path() / "victim")) {
      EXPECT_EQ(read_file(base_.path() / "victim"), "keep");
    }
  }
}

TEST_F(Download, ChunkBeforeBeginIsRefused) {
  auto progress = append_chunk(slot_, "aGk=");
  ASSERT_FALSE(progress);
  EXPECT_EQ(progress.error(), "no download in progress");
}

// A write that fails half way: the count stays, the bytes that did land stay, and the
// download no longer passes the install check.
TEST_F(Download, FailedWriteKeepsTheCountAndSpoilsTheDownload) {
  const auto path = begin("Setup.exe");
  ASSERT_TRUE(append_chunk(slot_, encode_base64("12345678")));

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto progress = append_chunk(slot_, encode_base64("abcdefgh"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(progress);
  EXPECT_EQ(progress.error(), "File too large (os error 27)");
  EXPECT_EQ(pending().received, 8u);
  EXPECT_EQ(read_file(path), "12345678ab");
  auto installer = prepare_install(slot_);
  ASSERT_FALSE(installer);
  EXPECT_EQ(installer.error(), "incomplete download");
}

TEST_F(Download, InstallChecksTheFileAgainstTheChunks) {
  struct Case {
    const char* what;
    std::uint64_t total;
    const char* chunk;  // none: no chunk sent
    std::function<void(const std::string& path)> after;
    std::string error;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"nothing received", 0, nullptr, [](auto&) {}, "incomplete download"},
           {"grown outside the commands", 0, "aGk=", [](auto& p) { write_file(p, "hi and more"); },
            "incomplete download"},
           {"shrunk outside the commands", 0, "aGk=", [](auto& p) { write_file(p, "h"); },
            "incomplete download"},
           {"removed", 0, "aGk=", [](auto& p) { fs::remove(p); }, "incomplete download"},
           {"folder removed", 0, "aGk=", [](auto& p) { fs::remove_all(fs::path(p).parent_path()); },
            "incomplete download"},
           {"folder opened to others", 0, "aGk=",
            [](auto& p) {
              fs::permissions(fs::path(p).parent_path(), static_cast<fs::perms>(0777));
            },
            "unsafe update folder " + folder().string() + ": writable by group or others"},
           {"swapped for a link to the same bytes", 0, "aGk=",
            [&](auto& p) {
              write_file(base_.path() / "other", "hi");
              fs::remove(p);
              fs::create_symlink(base_.path() / "other", p);
            },
            "incomplete download"},
           {"less than announced", 3, "aGk=", [](auto&) {}, "size mismatch"},
           {"more than announced", 1, "aGk=", [](auto&) {}, "size mismatch"},
       }) {
    begin("Setup.exe", c.total);
    if (c.chunk) {
      ASSERT_TRUE(append_chunk(slot_, c.chunk)) << c.what;
    }
    c.after(*pending().path);
    auto installer = prepare_install(slot_);
    ASSERT_FALSE(installer) << c.what;
    EXPECT_EQ(installer.error(), c.error) << c.what;
    fs::remove_all(folder());
  }
}

TEST_F(Download, InstallBeforeBeginIsRefused) {
  auto installer = prepare_install(slot_);
  ASSERT_FALSE(installer);
  EXPECT_EQ(installer.error(), "no download in progress");
}

TEST_F(Download, InstallNamesTheKindAndLeavesTheSlotAsItWas) {
  struct Case {
    const char* filename;
    InstallerKind kind;
    mode_t mode;
  };
  const mode_t saved_umask = ::umask(022);
  for (auto c : std::initializer_list<Case>{
           {"Setup1.2.EXE", InstallerKind::WindowsSetup, 0644},
           {"setup.msi", InstallerKind::WindowsSetup, 0644},
           {"Shell.AppImage", InstallerKind::AppImage, 0755},
           {"virel.deb", InstallerKind::Package, 0644},
       }) {
    const auto path = begin(c.filename, 2);
    ASSERT_TRUE(append_chunk(slot_, "aGk="));
    auto installer = prepare_install(slot_);
    ASSERT_TRUE(installer) << c.filename << ": " << installer.error();
    EXPECT_EQ(installer->path, path);
    EXPECT_EQ(installer->kind, c.kind) << c.filename;
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(c.mode)) << c.filename;
    EXPECT_EQ(pending().path, path);
    EXPECT_EQ(pending().received, 2u);
    EXPECT_EQ(pending().total, 2u);
  }
  ::umask(saved_umask);
}

}  // namespace
}  // namespace virel::shell
