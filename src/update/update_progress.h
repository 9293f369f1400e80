#pragma once
// The payload of the update-progress event.
#include <cstdint>
#include <string>

namespace virel::shell {

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;  // -1 when no total was announced
};

// Whole percent of `total`, halves rounded away from zero, at most 100; -1 for a total of 0.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

// {"received":R,"total":T,"percent":P}, keys in that order, no spaces.
std::string update_progress_json(const UpdateProgress& progress);

}  // namespace virel::shell
