#include "virel/signin/store_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "virel/signin/stamp.h"
#include "virel/signin/store_dir.h"

namespace virel::signin {
namespace {

using virel::test_support::ScopedEnv;
using virel::test_support::TempDir;

using namespace std::chrono_literals;

// One run of the lock helper: its outcome word, and the elapsed milliseconds or the I/O text.
class Helper {
 public:
  Helper(const std::string& dir, std::chrono::milliseconds wait, std::chrono::milliseconds hold)
      : child_({SIGNIN_LOCK_HELPER, dir, std::to_string(wait.count()),
                std::to_string(hold.count())}) {}

  std::pair<std::string, std::string> result() {
    std::istringstream line(child_.output());
    std::string word, rest;
    line >> word;
    std::getline(line >> std::ws, rest);
    return {word, rest};
  }

 private:
  ChildProcess child_;
};

void make_lock_file(const std::filesystem::path& path, std::chrono::seconds age) {
  std::ofstream(path) << "99999\n";
  const auto when = std::chrono::system_clock::now() - age;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  const timespec times[2] = {{ns.count() / 1'000'000'000, ns.count() % 1'000'000'000},
                             {ns.count() / 1'000'000'000, ns.count() % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct AgeCase {
  const char* name;
  std::chrono::seconds age;
  const char* word;
  long min_ms;  // as the helper measured its own wait
  long max_ms;
  std::chrono::milliseconds min_since_made;  // from the file's making to the helper's answer
};

// A second process meets a lock file of a given age and waits up to 3 s. The age is read again
// on every retry, so a lock aged 19 s goes stale during the wait, one second after it was made,
// while one aged 16 s stays live (20 s or younger) throughout.
TEST(StoreLock, SecondProcessJudgesTheLockByItsAge) {
  for (const auto& c : std::initializer_list<AgeCase>{
           {"live for the whole wait", 16s, "busy", 2500, 6000, 0ms},
           {"stale once past 20 s", 19s, "ok", 0, 2500, 900ms},
           {"stale at once", 21s, "ok", 0, 1500, 0ms},
       }) {
    TempDir dir;
    make_lock_file(dir.path() / "device.lock", c.age);
    const auto made = std::chrono::steady_clock::now();
    Helper helper(dir.str(), 3000ms, 0ms);
    const auto [word, elapsed] = helper.result();
    ASSERT_EQ(word, c.word) << c.name;
    EXPECT_GE(std::stol(elapsed), c.min_ms) << c.name;
    EXPECT_LE(std::stol(elapsed), c.max_ms) << c.name;
    EXPECT_GE(std::chrono::steady_clock::now() - made, c.min_since_made) << c.name;
    // A taken-over lock is the helper's own, gone when it ends; a live one stays.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "device.lock"), c.word == std::string("busy"))
        << c.name;
  }
}

TEST(StoreLock, LockFromTheFutureCountsAsLive) {
  TempDir dir;
  make_lock_file(dir.path() / "device.lock", -3600s);
  const auto lock = acquire_store_lock(dir.str(), 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
}

TEST(StoreLock, WaitsForAnotherProcessToRelease) {
  TempDir dir;
  Helper holder(dir.str(), 0ms, 1000ms);
  // The helper must hold the lock before we ask for it.
  for (int i = 0; i < 200 && !std::filesystem::exists(dir.path() / "device.lock"); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_store_lock(dir.str(), 3000ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(holder.result().first, "ok");
  std::ifstream in(lock->path());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, std::to_string(::getpid()) + "\n");
}

TEST(StoreLock, ManyProcessesContendingForAStaleLockTakeItInTurn) {
  TempDir dir;
  make_lock_file(dir.path() / "device.lock", 60s);
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < 8; ++i) {
    helpers.push_back(std::make_unique<Helper>(dir.str(), 10000ms, 50ms));
  }
  for (auto& helper : helpers) EXPECT_EQ(helper->result().first, "ok");
}

// Returns early while holding the lock: the guard must still remove the file.
bool take_and_bail(const std::string& dir, std::string& path) {
  auto lock = acquire_store_lock(dir, 1000ms);
  if (!lock) return false;
  path = lock->path();
  if (std::filesystem::exists(path)) return true;
  return false;
}

TEST(StoreLock, GuardReleasesOnEveryPath) {
  TempDir dir;
  std::string path;
  ASSERT_TRUE(take_and_bail(dir.str(), path));
  EXPECT_FALSE(std::filesystem::exists(path));

  auto lock = acquire_store_lock(dir.str(), 1000ms);
  ASSERT_TRUE(lock);
  StoreLock moved = std::move(*lock);
  EXPECT_FALSE(lock->held());
  EXPECT_TRUE(moved.held());
  EXPECT_TRUE(std::filesystem::exists(path));
  release_store_lock(moved);
  EXPECT_FALSE(moved.held());
  EXPECT_FALSE(std::filesystem::exists(path));
  release_store_lock(moved);  // a second release does nothing
}

std::chrono::seconds age_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::chrono::seconds::max();
  return std::chrono::seconds(::time(nullptr) - st.st_mtim.tv_sec);
}

// A holder may wait on the platform or the secret store for longer than the stale age; its lock
// is renewed meanwhile without any help from it, and no longer once it is released.
TEST(StoreLock, AHeldLockStaysFreshWhileItsHolderWaits) {
  TempDir dir;
  auto lock = acquire_store_lock(dir.str(), 1000ms);
  ASSERT_TRUE(lock);
  make_lock_file(lock->path(), 19s);
  std::this_thread::sleep_for(2500ms);
  EXPECT_LE(age_of(lock->path()), 2s);
  Helper other(dir.str(), 500ms, 0ms);
  EXPECT_EQ(other.result().first, "busy");

  const std::string path = lock->path();
  release_store_lock(*lock);
  std::ofstream(path) << "a peer's\n";
  make_lock_file(path, 30s);
  std::this_thread::sleep_for(2500ms);
  EXPECT_GE(age_of(path), 29s);
}

TEST(StoreLock, DirectoryThatCannotBeMadeIsAnIoFailure) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  const auto lock = acquire_store_lock((dir.path() / "file" / "store").string(), 1000ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_FALSE(lock.error().text.empty());
}

TEST(StoreLock, MakesTheDirectoryPrivate) {
  TempDir dir;
  const auto store = dir.path() / "a" / "store";
  ASSERT_TRUE(acquire_store_lock(store.string(), 1000ms));
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A directory the user names may be another user's, such as one that root was pointed at; it is
// used as it is, its mode untouched.
TEST(StoreLock, LeavesTheModeOfAnotherUsersDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory of another user";
  TempDir dir;
  const auto store = dir.path() / "named";
  std::filesystem::create_directory(store);
  ASSERT_EQ(::chmod(store.c_str(), 0777), 0);
  ASSERT_EQ(::chown(store.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(acquire_store_lock(store.string(), 1000ms));
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);
}

// In the shared temporary directory another user may have made our directory's name first.
TEST(StoreLock, SharedTempDirectoryMustBeOursAndReal) {
  TempDir tmp;
  TempDir elsewhere;
  ScopedEnv env;
  env.set("VIREL_SIGNIN_DIR", std::nullopt)
      .set("XDG_RUNTIME_DIR", std::nullopt)
      .set("TMPDIR", tmp.str())
      .set("HOME", "/home/user");
  const std::string dir = signin_dir();
  ASSERT_EQ(dir, (tmp.path() / "virel-signin-09ba673d").string());

  std::ofstream(elsewhere.path() / "signed-out-at") << "123\n";
  ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0755), 0);
  std::filesystem::create_directory_symlink(elsewhere.path(), dir);
  auto lock = acquire_store_lock(dir, 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  // Refused without touching the link's target.
  struct stat st {};
  ASSERT_EQ(::stat(elsewhere.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "device.lock"));
  EXPECT_EQ(signed_out_at(dir), 0);
  write_signout_stamp(dir);
  EXPECT_EQ(signed_out_at(elsewhere.str()), 123);

  std::filesystem::remove(dir);
  if (::geteuid() == 0) {
    std::filesystem::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    lock = acquire_store_lock(dir, 200ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
    std::filesystem::remove(dir);
  }
  lock = acquire_store_lock(dir, 200ms);
  EXPECT_TRUE(lock) << lock.error().text;
}

}  // namespace
}  // namespace virel::signin
