#include "virel/signin/store_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>

#include "lib/fd.h"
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

bool in_shared_temp_dir(const std::filesystem::path& dir) {
  return dir.parent_path() == normal_dir(system_temp_dir());
}

// Opens the directory itself, never a link's target where others can plant links, and checks
// what was opened rather than what the name pointed to a moment before.
std::expected<Fd, std::string> open_store_dir(const std::filesystem::path& dir, bool shared) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (shared ? O_NOFOLLOW : 0);
  Fd fd(::open(dir.c_str(), flags));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      return std::unexpected("store directory is not a directory");
    }
    return std::unexpected(std::strerror(errno));
  }
  return fd;
}

bool owned_by_us(const Fd& fd) {
  struct stat st {};
  return ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid();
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
  if (!in_shared_temp_dir(path)) return std::nullopt;
  const auto fd = open_store_dir(path, true);
  if (!fd) return fd.error();
  if (!owned_by_us(*fd)) return "store directory belongs to another user";
  return std::nullopt;
}

std::optional<std::string> prepare_store_dir(std::string_view dir) {
  const auto path = normal_dir(std::filesystem::path(dir));
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return ec.message();
  const bool shared = in_shared_temp_dir(path);
  const auto fd = open_store_dir(path, shared);
  // Elsewhere a directory that cannot be opened may still take the lock file; only its mode
  // stays as it is.
  if (!fd) return shared ? std::optional(fd.error()) : std::nullopt;
  const bool ours = owned_by_us(*fd);
  if (shared && !ours) return "store directory belongs to another user";
  // Best effort, also for a directory the user named.
  if (ours) (void)::fchmod(fd->get(), 0700);
  return std::nullopt;
}

}  // namespace virel::signin
