#include "update/update_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace virel::shell {
namespace {

struct PercentCase {
  std::uint64_t received;
  std::uint64_t total;
  std::int32_t want;
};

TEST(UpdatePercent, RoundsHalvesUpAndStopsAtAHundred) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (auto c : std::initializer_list<PercentCase>{
           {0, 0, -1},
           {12345, 0, -1},
           {0, 3, 0},
           {1, 3, 33},
           {2, 3, 67},
           {3, 3, 100},
           {4, 3, 100},
           {kMax, 1, 100},
           {1, 200, 1},     // 0.5
           {1, 8, 13},      // 12.5
           {199, 400, 50},  // 49.75
           {1, 201, 0},     // 0.497...
           {kMax / 2, kMax, 50},
       }) {
    EXPECT_EQ(update_percent(c.received, c.total), c.want) << c.received << " of " << c.total;
  }
}

TEST(UpdateProgressJson, CompactWithKeysInOrder) {
  EXPECT_EQ(update_progress_json({5, 0, -1}), R"({"received":5,"total":0,"percent":-1})");
  EXPECT_EQ(update_progress_json({std::numeric_limits<std::uint64_t>::max(), 3, 100}),
            R"({"received":18446744073709551615,"total":3,"percent":100})");
}

}  // namespace
}  // namespace virel::shell
