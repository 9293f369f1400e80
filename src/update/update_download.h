#pragma once
// The download of an installer into the update folder, one chunk at a time, and the checks
// before it is started. Failures are the texts the page sees.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/installer_name.h"
#include "update/update_progress.h"
#include "update/update_slot.h"

namespace virel::shell {

// Creates an empty download file for `filename` in the update folder under `temp_dir` and
// makes it the download in progress. Gives the file's path.
std::expected<std::string, std::string> begin_download(UpdateSlot& slot, std::string_view filename,
                                                       std::uint64_t total,
                                                       const std::filesystem::path& temp_dir);

// Decodes one base64 chunk and appends it to the download in progress.
std::expected<UpdateProgress, std::string> append_chunk(UpdateSlot& slot, std::string_view data);

struct ReadyInstaller {
  std::string path;
  InstallerKind kind;
};

// The finished download, checked against what the chunks wrote and the announced size; an
// AppImage is made executable here.
std::expected<ReadyInstaller, std::string> prepare_install(UpdateSlot& slot);

}  // namespace virel::shell
