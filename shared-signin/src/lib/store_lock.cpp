#include "virel/signin/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "lib/store_dir_check.h"

namespace virel::signin {
namespace {

using namespace std::chrono_literals;

constexpr auto kStaleAfter = 20s;
constexpr auto kRetryEvery = 40ms;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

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

StoreLock::StoreLock(StoreLock&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    release_store_lock(*this);
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

StoreLock::~StoreLock() { release_store_lock(*this); }

bool StoreLock::touch() const {
  return held_ && ::utimensat(AT_FDCWD, path_.c_str(), nullptr, 0) == 0;
}

std::expected<StoreLock, LockError> acquire_store_lock(std::string_view dir_text,
                                                       std::chrono::milliseconds wait) {
  const std::filesystem::path dir(dir_text);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(io_error(ec.message()));
  ::chmod(dir.c_str(), 0700);  // best effort, also for a directory the user named
  if (auto problem = store_dir_problem(dir_text)) return std::unexpected(io_error(*problem));

  const auto start = std::chrono::steady_clock::now();
  const std::string path = (dir / "device.lock").string();
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      [[maybe_unused]] const auto written = ::write(fd, pid.data(), pid.size());
      ::close(fd);
      return StoreLock(path, true);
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
  ::unlink(lock.path_.c_str());
  lock.held_ = false;
}

}  // namespace virel::signin
