#pragma once
// The private folder in the temporary directory that holds downloaded installers. Other
// users may share that directory, so the folder is this user's alone and nothing in it is
// reached through a link.
#include <expected>
#include <filesystem>
#include <string>
#include <utility>

namespace virel::shell {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();

  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// TMPDIR when set and not empty, else /tmp.
std::filesystem::path update_temp_dir();

// `temp_dir`/virel-update.
std::filesystem::path update_folder_path(const std::filesystem::path& temp_dir);

// Creates the folder's parents, then the folder itself with mode 0700; an existing folder is
// left as it is (`open_update_folder` judges it).
std::expected<void, std::string> create_update_folder(const std::filesystem::path& folder);

struct FolderFailure {
  enum class Kind {
    Unsafe,  // there, but a link, not a directory, or open to other users
    System,  // could not be opened at all
  };
  Kind kind;
  std::string text;  // as the page sees it
};

// Opens the folder without following a link, and only when it is a directory owned by this
// user that neither group nor others may write to.
std::expected<OwnedFd, FolderFailure> open_update_folder(const std::filesystem::path& folder);

// Opens `name` inside the opened folder, never through a link; new files get 0666 less the
// umask. The failure is the error number.
std::expected<OwnedFd, int> open_in_update_folder(const OwnedFd& folder, const std::string& name,
                                                  int flags);

}  // namespace virel::shell
