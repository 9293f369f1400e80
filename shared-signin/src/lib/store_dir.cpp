#include "virel/signin/store_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lib/store_dir_check.h"
#include "lib/text.h"

namespace virel::signin {
namespace {

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

std::filesystem::path system_temp_dir() {
  const auto tmpdir = env("TMPDIR");
  return tmpdir.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(tmpdir);
}

// Lexically normal, without a trailing separator, so that "/tmp/" and "/tmp" compare equal.
std::filesystem::path normal_dir(const std::filesystem::path& p) {
  auto n = p.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

// The low 32 bits of 64-bit FNV-1a, which is why the multiplier is 0x1b3.
std::uint32_t home_hash(std::string_view home) {
  std::uint32_t h = 0x84222325u;
  for (const char c : home) {
    h = (h ^ static_cast<std::uint8_t>(c)) * 0x1b3u;
  }
  return h;
}

}  // namespace

bool shared_signin_enabled() {
  const char* value = std::getenv("VIREL_SHARED_SIGNIN");
  if (!value || !valid_utf8(value)) return true;
  return trim_white_space(value) != "0";
}

std::string signin_dir() {
  if (const auto dir = env("VIREL_SIGNIN_DIR"); !dir.empty()) return std::string(dir);
  const auto runtime = env("XDG_RUNTIME_DIR");
  const std::filesystem::path base = runtime.empty() ? system_temp_dir() : runtime;
  const auto home = env("HOME");
  char name[32];
  std::snprintf(name, sizeof name, "virel-signin-%08x",
                static_cast<unsigned>(home_hash(valid_utf8(home) ? home : std::string_view())));
  return (base / name).string();
}

std::optional<std::string> store_dir_problem(std::string_view dir) {
  const auto path = normal_dir(std::filesystem::path(dir));
  if (path.parent_path() != normal_dir(system_temp_dir())) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "store directory is not a directory";
  if (st.st_uid != ::geteuid()) return "store directory belongs to another user";
  return std::nullopt;
}

}  // namespace virel::signin
