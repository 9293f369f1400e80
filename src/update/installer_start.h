#pragma once
// Starting a downloaded installer as a child process of its own.
#include <expected>
#include <string>

#include "update/installer_name.h"

namespace virel::shell {

// Starts the installer at `path` the way its kind is started; the child's output is
// discarded, its input is the shell's, and it is not waited for. The failure is
// "Failed to start installer: " and the system's reason.
std::expected<void, std::string> start_installer(const std::string& path, InstallerKind kind);

}  // namespace virel::shell
