#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace virel::signin {

struct LockError {
  enum class Kind { Io, Busy };
  Kind kind;
  std::string text;  // the operating system's text for Io; empty for Busy
};

// The cross-process store lock. It is its own guard: the lock file goes when the value does,
// on every path, unless it was released before. Only acquire_store_lock makes a held one.
// While held, a thread of its own renews the file's time every 2 s, so that the lock counts as
// abandoned only once its holder's process is gone.
class StoreLock {
 public:
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&& other) noexcept;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock();

  const std::string& path() const { return path_; }
  bool held() const { return held_; }

 private:
  class Keeper;
  StoreLock(std::string path, bool held, std::unique_ptr<Keeper> keeper);
  friend std::expected<StoreLock, LockError> acquire_store_lock(std::string_view dir,
                                                                std::chrono::milliseconds wait);
  friend void release_store_lock(StoreLock& lock);
  std::string path_;
  bool held_;
  std::unique_ptr<Keeper> keeper_;
};

// Takes the lock in the store directory, waiting up to `wait` for a live holder.
std::expected<StoreLock, LockError> acquire_store_lock(std::string_view dir,
                                                       std::chrono::milliseconds wait);

// Removes the lock file when held (errors ignored) and clears the flag.
void release_store_lock(StoreLock& lock);

}  // namespace virel::signin
