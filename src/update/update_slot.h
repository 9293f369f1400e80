#pragma once
// The self-update download in progress, kept in the application's state map.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace virel::shell {

struct PendingDownload {
  std::optional<std::string> path;  // none: no download in progress
  std::uint64_t total = 0;          // 0 when no size was announced
  std::uint64_t received = 0;
};

struct UpdateSlot {
  std::mutex mutex;  // guards `download`
  PendingDownload download;
};

}  // namespace virel::shell
