/*
 * Tests the sign-out stamp, a decimal number of milliseconds kept in the file signed-out-at.
 * Reading turns missing or malformed content into 0, and writing returns the value it stored. That
 * value is the current time or, if the previous stamp is not older, one more than that stamp, so
 * stamps keep rising even when the clock does not.
 */
#include "virel/signin/stamp.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.h"
#include "virel/signin/record.h"

namespace virel::signin {
namespace {

using virel::test_support::TempDir;

void write_file(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct StampCase {
  std::string text;
  std::int64_t want;
};

TEST(SignedOutAt, ReadsATrimmedDecimalOrZero) {
  // One sign and surrounding white space are allowed. Values outside int64 give 0, not the nearest
  // limit.
  for (const auto& c : std::initializer_list<StampCase>{
           {"1735600000123\n", 1735600000123},
           {"  \t42 \n", 42},
           {"+7\n", 7},
           {"-7", -7},
           {"9223372036854775807", INT64_MAX},
           {"-9223372036854775808", INT64_MIN},
           {"9223372036854775808", 0},
           {"abc", 0},
           {"12ab", 0},
           {"+", 0},
           {"-", 0},
           {"+-5", 0},
           {"1 2", 0},
           {"", 0},
           {"\n", 0},
           {"0x10", 0},
           {"\xff"
            "5",
            0},
       }) {
    TempDir dir;
    write_file(dir.path() / "signed-out-at", c.text);
    EXPECT_EQ(signed_out_at(dir.str()), c.want) << c.text;
  }
  TempDir empty;
  EXPECT_EQ(signed_out_at(empty.str()), 0);
  // A missing directory reads like a missing file.
  EXPECT_EQ(signed_out_at((empty.path() / "missing").string()), 0);
}

TEST(SignoutStamp, StartsAtNowInANewDirectory) {
  TempDir dir;
  const auto nested = dir.path() / "a" / "b";
  const auto before = now_ms();
  const auto value = write_signout_stamp(nested.string());
  EXPECT_GE(value, before);
  EXPECT_LE(value, now_ms());
  EXPECT_EQ(read_file(nested / "signed-out-at"), std::to_string(value) + "\n");
}

TEST(SignoutStamp, AlwaysPassesThePreviousOne) {
  TempDir dir;
  // A stamp from a clock far ahead of ours: the new one is one past it.
  const auto ahead = now_ms() + 3'600'000;
  write_file(dir.path() / "signed-out-at", std::to_string(ahead) + "\n");
  EXPECT_EQ(write_signout_stamp(dir.str()), ahead + 1);
  EXPECT_EQ(signed_out_at(dir.str()), ahead + 1);
  // Overwrites rather than appends.
  EXPECT_EQ(read_file(dir.path() / "signed-out-at"), std::to_string(ahead + 1) + "\n");
}

TEST(SignoutStamp, TwoInOneMillisecondDifferByOne) {
  TempDir dir;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto start = now_ms();
    const auto first = write_signout_stamp(dir.str());
    const auto second = write_signout_stamp(dir.str());
    // Equal readings before and after prove that both writes fell in one millisecond, so the
    // second must be exactly one higher. Otherwise only the order is certain, and the loop tries
    // again.
    if (now_ms() != start) {
      EXPECT_GT(second, first);
      continue;
    }
    EXPECT_EQ(second, first + 1);
    return;
  }
  GTEST_SKIP() << "no two stamps landed in the same millisecond";
}

}  // namespace
}  // namespace virel::signin
