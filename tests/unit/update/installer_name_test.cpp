#include "update/installer_name.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace virel::shell {
namespace {

struct NameCase {
  std::string filename;
  std::optional<std::string> want;
};

TEST(InstallerName, KeepsASafeBaseName) {
  for (const auto& c : std::initializer_list<NameCase>{
           {"C:\\Users\\me\\..Setup 1.2.EXE..", "Setup1.2.EXE"},
           {"Shell.AppImage", "Shell.AppImage"},
           {"downloads/virel_1.0-2.deb", "virel_1.0-2.deb"},
           {"../../../etc/cron.d/job.deb", "job.deb"},
           {"..\\..\\evil.exe", "evil.exe"},
           {"mixed/..\\a.msi", "a.msi"},
           {"Überset\xC3\xBCp.exe", "bersetp.exe"},
           {"tab\tand\nnewline.deb", "tabandnewline.deb"},
           {".hidden.deb", "hidden.deb"},
           {"a", "a"},
           {"updates/", std::nullopt},
           {"updates\\", std::nullopt},
           {"...", std::nullopt},
           {". . .", std::nullopt},
           {"", std::nullopt},
           {"\xE5\x90\x8D", std::nullopt},
           {std::string(128, 'a'), std::string(128, 'a')},
           {std::string(129, 'a'), std::nullopt},
           {"." + std::string(128, 'b') + ".", std::string(128, 'b')},
           {std::string(124, 'c') + " " + ".exe", std::string(124, 'c') + ".exe"},
       }) {
    EXPECT_EQ(filter_installer_name(c.filename), c.want) << c.filename;
  }
}

// Every short name over the characters that could climb out of the folder: whatever is left
// is a plain name inside it.
TEST(InstallerName, NothingLeftCanLeaveTheFolder) {
  const std::string alphabet = "/\\. a";
  std::string name;
  auto check = [&](auto&& self, int depth) -> void {
    if (auto kept = filter_installer_name(name)) {
      EXPECT_EQ(kept->find_first_of("/\\"), std::string::npos) << name;
      EXPECT_FALSE(kept->empty()) << name;
      EXPECT_NE(kept->front(), '.') << name;
      EXPECT_NE(kept->back(), '.') << name;
    }
    if (depth == 0) return;
    for (char c : alphabet) {
      name.push_back(c);
      self(self, depth - 1);
      name.pop_back();
    }
  };
  check(check, 6);
}

struct KindCase {
  const char* name;
  std::optional<InstallerKind> want;
};

TEST(InstallerKind, ByEndingInAnyCase) {
  for (const auto& c : std::initializer_list<KindCase>{
           {"Setup1.2.EXE", InstallerKind::WindowsSetup},
           {"setup.exe", InstallerKind::WindowsSetup},
           {"Setup.Msi", InstallerKind::WindowsSetup},
           {"Shell.AppImage", InstallerKind::AppImage},
           {"shell.APPIMAGE", InstallerKind::AppImage},
           {"virel_1.0.deb", InstallerKind::Package},
           {"virel.DEB", InstallerKind::Package},
           {"virel.rpm", std::nullopt},
           {"setup.exe.txt", std::nullopt},
           {"setupexe", std::nullopt},
           {"exe", std::nullopt},
           {"image", std::nullopt},
       }) {
    EXPECT_EQ(installer_kind(c.name), c.want) << c.name;
  }
}

}  // namespace
}  // namespace virel::shell
