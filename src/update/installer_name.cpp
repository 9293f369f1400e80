#include "update/installer_name.h"

#include <cstddef>
#include <utility>

namespace virel::shell {
namespace {

constexpr std::size_t kMaxNameBytes = 128;

bool allowed_in_name(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_folded(std::string_view name, std::string_view lower_suffix) {
  if (name.size() < lower_suffix.size()) return false;
  const auto tail = name.substr(name.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ascii_lower(tail[i]) != lower_suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> filter_installer_name(std::string_view filename) {
  if (const auto sep = filename.find_last_of("/\\"); sep != std::string_view::npos) {
    filename.remove_prefix(sep + 1);
  }
  std::string name;
  for (char c : filename) {
    if (allowed_in_name(c)) name.push_back(c);
  }
  const auto first = name.find_first_not_of('.');
  if (first == std::string::npos) return std::nullopt;
  name = name.substr(first, name.find_last_not_of('.') - first + 1);
  if (name.size() > kMaxNameBytes) return std::nullopt;
  return name;
}

std::optional<InstallerKind> installer_kind(std::string_view name) {
  static constexpr std::pair<std::string_view, InstallerKind> kEndings[] = {
      {".exe", InstallerKind::WindowsSetup},
      {".msi", InstallerKind::WindowsSetup},
      {".appimage", InstallerKind::AppImage},
      {".deb", InstallerKind::Package},
  };
  for (const auto& [ending, kind] : kEndings) {
    if (ends_with_folded(name, ending)) return kind;
  }
  return std::nullopt;
}

}  // namespace virel::shell
