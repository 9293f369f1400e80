#include "update/update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "dispatch/os_error.h"
#include "update/base64_lenient.h"
#include "update/update_folder.h"

namespace virel::shell {
namespace {

constexpr const char* kBadName = "bad installer name";
constexpr const char* kUnsupportedKind = "unsupported installer kind";
constexpr const char* kStatePoisoned = "state poisoned";
constexpr const char* kBadBase64 = "bad base64";
constexpr const char* kNoDownload = "no download in progress";
constexpr const char* kIncomplete = "incomplete download";
constexpr const char* kSizeMismatch = "size mismatch";

// A mutex that cannot be taken leaves the download state unusable, which the page hears as such.
std::expected<std::unique_lock<std::mutex>, std::string> lock_slot(UpdateSlot& slot) {
  try {
    return std::unique_lock(slot.mutex);
  } catch (const std::system_error&) {
    return std::unexpected(kStatePoisoned);
  }
}

// Opens the download file through its folder, which is judged again on every open.
std::expected<OwnedFd, std::string> open_download(const std::filesystem::path& path, int flags) {
  auto folder = open_update_folder(path.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error().text));
  auto file = open_in_update_folder(*folder, path.filename().string(), flags);
  if (!file) return std::unexpected(os_error_text(file.error()));
  return std::move(*file);
}

// 0 or the error number of the failed write; a partial write goes on where it stopped.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::expected<std::string, std::string> begin_download(UpdateSlot& slot, std::string_view filename,
                                                       std::uint64_t total,
                                                       const std::filesystem::path& temp_dir) {
  const auto name = filter_installer_name(filename);
  if (!name) return std::unexpected(kBadName);
  if (!installer_kind(*name)) return std::unexpected(kUnsupportedKind);

  const auto folder = update_folder_path(temp_dir);
  if (auto created = create_update_folder(folder); !created) {
    return std::unexpected(std::move(created.error()));
  }
  const auto path = folder / *name;
  if (auto file = open_download(path, O_WRONLY | O_CREAT | O_TRUNC); !file) {
    return std::unexpected(std::move(file.error()));
  }

  auto lock = lock_slot(slot);
  if (!lock) return std::unexpected(std::move(lock.error()));
  slot.download = PendingDownload{path.string(), total, 0};
  return path.string();
}

std::expected<UpdateProgress, std::string> append_chunk(UpdateSlot& slot, std::string_view data) {
  // Decoded before the lock is taken, so a slow chunk never holds up another command.
  const auto bytes = decode_base64_lenient(data);
  if (!bytes) return std::unexpected(kBadBase64);

  UpdateProgress progress;
  {
    auto lock = lock_slot(slot);
    if (!lock) return std::unexpected(std::move(lock.error()));
    if (!slot.download.path) return std::unexpected(kNoDownload);
    // Held across open, write and close, so chunks land whole and in order.
    auto file = open_download(*slot.download.path, O_WRONLY | O_APPEND);
    if (!file) return std::unexpected(std::move(file.error()));
    if (const int code = write_all(file->get(), bytes->data(), bytes->size()); code != 0) {
      return std::unexpected(os_error_text(code));
    }
    slot.download.received += bytes->size();
    progress.received = slot.download.received;
    progress.total = slot.download.total;
  }
  progress.percent = update_percent(progress.received, progress.total);
  return progress;
}

std::expected<ReadyInstaller, std::string> prepare_install(UpdateSlot& slot) {
  PendingDownload download;
  {
    auto lock = lock_slot(slot);
    if (!lock) return std::unexpected(std::move(lock.error()));
    if (!slot.download.path) return std::unexpected(kNoDownload);
    download = slot.download;
  }
  const std::filesystem::path path = *download.path;
  auto folder = open_update_folder(path.parent_path());
  // An unsafe folder says so; one that is gone just means the download is.
  if (!folder && folder.error().kind == FolderFailure::Kind::Unsafe) {
    return std::unexpected(std::move(folder.error().text));
  }
  auto file = folder ? open_in_update_folder(*folder, path.filename().string(), O_RDONLY)
                     : std::unexpected(ENOENT);
  struct stat st {};
  if (!file || ::fstat(file->get(), &st) != 0 || st.st_size == 0 ||
      static_cast<std::uint64_t>(st.st_size) != download.received) {
    return std::unexpected(kIncomplete);
  }
  if (download.total != 0 && download.total != download.received) {
    return std::unexpected(kSizeMismatch);
  }

  // Anything else, should it ever get here, goes to the desktop's opener like a package.
  const auto kind = installer_kind(path.filename().string()).value_or(InstallerKind::Package);
  if (kind == InstallerKind::AppImage) {
    // Through the open file, so the mode lands on the file that was checked.
    (void)::fchmod(file->get(), 0755);
  }
  return ReadyInstaller{path.string(), kind};
}

}  // namespace virel::shell
