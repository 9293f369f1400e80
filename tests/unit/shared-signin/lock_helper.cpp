// A second process for the lock suite: takes the store lock, holds it, and reports.
//   signin_lock_helper DIR WAIT_MS HOLD_MS
// prints "ok <ms>", "busy <ms>" or "io <text>"; while holding, a marker file made with exclusive
// creation shows whether two holders ever overlapped ("overlap").
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "virel/signin/store_lock.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string dir = argv[1];
  const auto wait = std::chrono::milliseconds(std::stol(argv[2]));
  const auto hold = std::chrono::milliseconds(std::stol(argv[3]));
  const auto start = std::chrono::steady_clock::now();
  auto lock = virel::signin::acquire_store_lock(dir, wait);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  if (!lock) {
    if (lock.error().kind == virel::signin::LockError::Kind::Busy) {
      std::printf("busy %lld\n", static_cast<long long>(elapsed));
    } else {
      std::printf("io %s\n", lock.error().text.c_str());
    }
    return 0;
  }
  const auto marker = std::filesystem::path(dir) / "holder";
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  std::this_thread::sleep_for(hold);
  if (fd < 0) {
    std::printf("overlap %lld\n", static_cast<long long>(elapsed));
    return 0;
  }
  ::close(fd);
  ::unlink(marker.c_str());
  std::printf("ok %lld\n", static_cast<long long>(elapsed));
  return 0;
}
