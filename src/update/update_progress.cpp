#include "update/update_progress.h"

#include <algorithm>
#include <cmath>

namespace virel::shell {

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  // A page that sends more than it announced sees a full bar, not more.
  const double percent =
      std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(100.0, percent));
}

std::string update_progress_json(const UpdateProgress& progress) {
  std::string json = "{\"received\":";
  json += std::to_string(progress.received);
  json += ",\"total\":";
  json += std::to_string(progress.total);
  json += ",\"percent\":";
  json += std::to_string(progress.percent);
  json += '}';
  return json;
}

}  // namespace virel::shell
