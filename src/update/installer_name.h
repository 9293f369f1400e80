#pragma once
// Which file names a downloaded installer may have, and how each kind is started.
#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

enum class InstallerKind {
  WindowsSetup,  // ".exe", ".msi": run with the silent-update switches
  AppImage,      // made executable and run
  Package,       // ".deb": handed to the desktop's opener
};

// The page's file name reduced to a safe base name: the part after the last "/" or "\",
// only ASCII letters, digits, ".", "_" and "-", no leading or trailing dots. None when
// nothing is left or more than 128 bytes are.
std::optional<std::string> filter_installer_name(std::string_view filename);

// By the name's ending, in any case; none for a kind the shell does not install.
std::optional<InstallerKind> installer_kind(std::string_view name);

}  // namespace virel::shell
