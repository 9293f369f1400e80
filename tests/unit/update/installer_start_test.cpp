#include "update/installer_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "fixtures.h"
#include "scoped_env.h"
#include "stdin_file.h"
#include "update/update_download.h"

namespace virel::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Writes its arguments, one a line, and where its standard streams lead, then waits for the
// test to let it finish, so that the test sees it was not waited for.
std::string recorder_script(const fs::path& record) {
  return "#!/bin/sh\n"
         "r='" +
         record.string() +
         "'\n"
         "f0=$(readlink /proc/$$/fd/0); f1=$(readlink /proc/$$/fd/1); f2=$(readlink "
         "/proc/$$/fd/2)\n"
         "printf '%s\\n' \"$f0\" \"$f1\" \"$f2\" > \"$r.fds\"\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$r.args.tmp\"\n"
         "mv \"$r.args.tmp\" \"$r.args\"\n"
         "i=0; while [ ! -e \"$r.go\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
         "touch \"$r.done\"\n";
}

bool wait_for(const fs::path& path) {
  for (int i = 0; i < 400 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return fs::exists(path);
}

// PATH with `first` in front, for one test.
class PathGuard {
 public:
  explicit PathGuard(const fs::path& first) {
    const char* path = std::getenv("PATH");
    env_.set("PATH", first.string() + ":" + (path ? path : ""));
  }

 private:
  virel::test_support::ScopedEnv env_;
};

class InstallerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin());
    write_file(bin() / "xdg-open", recorder_script(record()));
    fs::permissions(bin() / "xdg-open", static_cast<fs::perms>(0755));
  }
  fs::path stdin_file() const { return stdin_.path(); }
  fs::path bin() const { return base_.path() / "bin"; }
  fs::path record() const { return base_.path() / "record"; }
  fs::path record_file(const char* suffix) const { return record().string() + suffix; }

  // Checks one started stand-in: its arguments, its streams, and that it is still running.
  void expect_started(const std::string& want_args) {
    ASSERT_TRUE(wait_for(record_file(".args")));
    EXPECT_EQ(read_file(record_file(".args")), want_args);
    EXPECT_FALSE(fs::exists(record_file(".done")));
    const auto fds = read_file(record_file(".fds"));
    EXPECT_EQ(fds, stdin_file().string() + "\n/dev/null\n/dev/null\n");
    write_file(record_file(".go"), "");
    EXPECT_TRUE(wait_for(record_file(".done")));
  }

  TempDir base_;
  // The shell's own input is a file of the test's.
  virel::test_support::StdinFromFile stdin_{base_.path() / "stdin"};
};

TEST_F(InstallerStart, PackageGoesToTheDesktopOpener) {
  PathGuard path(bin());
  const auto package = (base_.path() / "virel 1.0.deb").string();
  write_file(package, "deb");
  ASSERT_TRUE(start_installer(package, InstallerKind::Package));
  expect_started(package + "\n");
}

TEST_F(InstallerStart, WindowsSetupRunsWithTheUpdateSwitches) {
  const auto setup = (base_.path() / "Setup.exe").string();
  write_file(setup, recorder_script(record()));
  fs::permissions(setup, static_cast<fs::perms>(0755));
  ASSERT_TRUE(start_installer(setup, InstallerKind::WindowsSetup));
  expect_started("/S\n/UPDATE\n/R\n");
}

TEST_F(InstallerStart, FailuresNameTheSystemReason) {
  struct Case {
    const char* what;
    const char* name;
    InstallerKind kind;
    mode_t mode;
    const char* error;
  };
  for (auto c : std::initializer_list<Case>{
           // A download is written 0666 less the umask: nothing marks it executable.
           {"setup as downloaded", "Setup.exe", InstallerKind::WindowsSetup, 0644,
            "Failed to start installer: Permission denied (os error 13)"},
           {"missing setup", "Gone.msi", InstallerKind::WindowsSetup, 0,
            "Failed to start installer: No such file or directory (os error 2)"},
           {"no desktop opener", "virel.deb", InstallerKind::Package, 0644,
            "Failed to start installer: No such file or directory (os error 2)"},
       }) {
    const auto file = base_.path() / c.name;
    if (c.mode != 0) {
      write_file(file, recorder_script(record()));
      fs::permissions(file, static_cast<fs::perms>(c.mode));
    }
    virel::test_support::ScopedEnv env;
    env.set("PATH", (base_.path() / "empty").string());
    auto started = start_installer(file.string(), c.kind);
    ASSERT_FALSE(started) << c.what;
    EXPECT_EQ(started.error(), c.error) << c.what;
  }
  EXPECT_FALSE(fs::exists(record_file(".args")));
}

// The whole way of an AppImage: sent in chunks, made executable by the install check, run
// without arguments.
TEST_F(InstallerStart, AppImageSentInChunksRunsWithoutArguments) {
  const std::string script = recorder_script(record());
  const std::string data = testing::encode_base64(script);

  UpdateSlot slot;
  auto path = begin_download(slot, "Shell-1.2.AppImage", script.size(), base_.path());
  ASSERT_TRUE(path) << path.error();
  const auto half = data.size() / 8 * 4;
  ASSERT_TRUE(append_chunk(slot, data.substr(0, half)));
  ASSERT_TRUE(append_chunk(slot, data.substr(half)));
  auto installer = prepare_install(slot);
  ASSERT_TRUE(installer) << installer.error();
  ASSERT_EQ(installer->kind, InstallerKind::AppImage);
  ASSERT_TRUE(start_installer(installer->path, installer->kind));
  expect_started("");
}

}  // namespace
}  // namespace virel::shell
