#include "virel/signin/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "lib/fd.h"
#include "lib/store_dir_check.h"

namespace virel::signin {
namespace {

using namespace std::chrono_literals;

constexpr auto kStaleAfter = 20s;
constexpr auto kRetryEvery = 40ms;
// Well inside the stale age, so that a renewal late by several seconds still comes in time.
constexpr auto kRenewEvery = 2s;

LockError io_error(std::string text) { return LockError{LockError::Kind::Io, std::move(text)}; }

// A lock file left by a holder that died: its time is readable, not in the future, and more
// than 20 s old.
bool is_stale(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  const auto now = std::chrono::system_clock::now();
  return modified <= now && now - modified > kStaleAfter;
}

// Removes a stale lock file. Takeovers are serialised by a lock on the directory and the age is
// checked again under it: two processes that both saw the same stale file must not end with the
// second removing the fresh lock that the first has just made.
bool take_over_stale(const std::filesystem::path& dir, const std::string& path) {
  if (!is_stale(path)) return false;
  const Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0 || ::flock(dir_fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  return is_stale(path) && ::unlink(path.c_str()) == 0;
}

}  // namespace

// Renews the lock file's time for as long as the lock is held, whatever the holder waits for
// meanwhile (the platform, the secret store). It is a thread of the holder's own process, so
// when that process dies the renewals end with it and the file goes stale as it should.
class StoreLock::Keeper {
 public:
  explicit Keeper(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;
  // Returns once the thread has ended, so no renewal can follow the file's removal.
  ~Keeper() {
    {
      const std::lock_guard guard(stopping_guard_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    std::unique_lock guard(stopping_guard_);
    while (!wake_.wait_for(guard, kRenewEvery, [this] { return stopping_; })) {
      (void)::utimensat(AT_FDCWD, path_.c_str(), nullptr, 0);
    }
  }

  const std::string path_;
  std::mutex stopping_guard_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last, so that it starts once the rest is there
};

StoreLock::StoreLock(std::string path, bool held, std::unique_ptr<Keeper> keeper)
    : path_(std::move(path)), held_(held), keeper_(std::move(keeper)) {}

StoreLock::StoreLock(StoreLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      keeper_(std::move(other.keeper_)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    release_store_lock(*this);
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
    keeper_ = std::move(other.keeper_);
  }
  return *this;
}

StoreLock::~StoreLock() { release_store_lock(*this); }

std::expected<StoreLock, LockError> acquire_store_lock(std::string_view dir_text,
                                                       std::chrono::milliseconds wait) {
  const std::filesystem::path dir(dir_text);
  if (auto problem = prepare_store_dir(dir_text)) return std::unexpected(io_error(*problem));

  const auto start = std::chrono::steady_clock::now();
  const std::string path = (dir / "device.lock").string();
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      [[maybe_unused]] const auto written = ::write(fd, pid.data(), pid.size());
      ::close(fd);
      // A lock that cannot be kept fresh would be taken from us mid-work: not taken at all.
      try {
        return StoreLock(path, true, std::make_unique<StoreLock::Keeper>(path));
      } catch (const std::system_error& e) {
        ::unlink(path.c_str());
        return std::unexpected(io_error(e.what()));
      }
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return std::unexpected(io_error(std::strerror(errno)));
    if (take_over_stale(dir, path)) continue;
    if (std::chrono::steady_clock::now() - start >= wait) {
      return std::unexpected(LockError{LockError::Kind::Busy, {}});
    }
    std::this_thread::sleep_for(kRetryEvery);
  }
}

void release_store_lock(StoreLock& lock) {
  if (!lock.held_) return;
  lock.keeper_.reset();
  ::unlink(lock.path_.c_str());
  lock.held_ = false;
}

}  // namespace virel::signin
