/*
 * Keeps the last sign-out time as decimal milliseconds in a small file in the store directory. A
 * missing, unreadable or malformed file reads as 0. Writing first reads the old value and then
 * goes past it, so the caller should hold the store lock across the call, as sign_out_everywhere
 * does.
 */
#include "virel/signin/stamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "lib/store_dir_check.h"
#include "lib/text.h"
#include "virel/signin/record.h"

namespace virel::signin {
namespace {

std::filesystem::path stamp_path(std::string_view dir) {
  return std::filesystem::path(dir) / "signed-out-at";
}

std::optional<std::int64_t> parse_stamp(std::string_view text) {
  // from_chars takes a minus but no plus, so one '+' is removed by hand; without the second test
  // "+-5" would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::int64_t signed_out_at(std::string_view dir) {
  if (store_dir_problem(dir)) return 0;
  std::ifstream in(stamp_path(dir), std::ios::binary);
  if (!in) return 0;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !valid_utf8(text)) return 0;
  return parse_stamp(trim_white_space(text)).value_or(0);
}

std::int64_t write_signout_stamp(std::string_view dir) {
  std::error_code ec;
  // Must precede the directory checks, which report a missing directory under the temporary
  // directory as a problem.
  std::filesystem::create_directories(std::filesystem::path(dir), ec);
  const std::int64_t now = now_ms();
  const std::int64_t previous = signed_out_at(dir);
  // Saturates rather than wrapping at the very top of the range.
  const std::int64_t next =
      previous == std::numeric_limits<std::int64_t>::max() ? previous : previous + 1;
  // With a previous stamp of 1000, a clock set back to 900 gives 1001, and a clock at 5000 gives
  // 5000.
  const std::int64_t value = std::max(now, next);
  if (store_dir_problem(dir)) return value;
  const std::string text = std::to_string(value) + "\n";
  const int fd = ::open(stamp_path(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) {
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
  }
  return value;
}

}  // namespace virel::signin
