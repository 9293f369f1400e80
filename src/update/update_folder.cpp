#include "update/update_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "dispatch/os_error.h"

namespace virel::shell {
namespace {

std::unexpected<FolderFailure> unsafe_folder(const std::filesystem::path& folder,
                                             const char* reason) {
  return std::unexpected(FolderFailure{FolderFailure::Kind::Unsafe,
                                       "unsafe update folder " + folder.string() + ": " + reason});
}

std::unexpected<FolderFailure> folder_system_failure(int code) {
  return std::unexpected(FolderFailure{FolderFailure::Kind::System, os_error_text(code)});
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path update_temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

std::filesystem::path update_folder_path(const std::filesystem::path& temp_dir) {
  return temp_dir / "virel-update";
}

std::expected<void, std::string> create_update_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(os_error_text(errno));
  }
  return {};
}

std::expected<OwnedFd, FolderFailure> open_update_folder(const std::filesystem::path& folder) {
  OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int code = errno;
    struct stat st {};
    if (code == ELOOP || (code == ENOTDIR && ::lstat(folder.c_str(), &st) == 0)) {
      return unsafe_folder(
          folder, code == ELOOP || S_ISLNK(st.st_mode) ? "it is a link" : "it is not a directory");
    }
    return folder_system_failure(code);
  }
  // Judged on the opened folder itself, so a swap after the check changes nothing.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return folder_system_failure(errno);
  if (st.st_uid != ::geteuid()) return unsafe_folder(folder, "owned by another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return unsafe_folder(folder, "writable by group or others");
  }
  return fd;
}

std::expected<OwnedFd, int> open_in_update_folder(const OwnedFd& folder, const std::string& name,
                                                  int flags) {
  OwnedFd fd(::openat(folder.get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return std::unexpected(errno);
  return fd;
}

}  // namespace virel::shell
