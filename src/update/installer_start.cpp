#include "update/installer_start.h"

#include <gio/gio.h>
#include <glib_owners.h>

#include <memory>
#include <utility>
#include <vector>

#include "dispatch/os_error.h"

namespace virel::shell {

std::expected<void, std::string> start_installer(const std::string& path, InstallerKind kind) {
  std::vector<const gchar*> argv;
  switch (kind) {
    case InstallerKind::WindowsSetup:
      argv = {path.c_str(), "/S", "/UPDATE", "/R"};
      break;
    case InstallerKind::AppImage:
      argv = {path.c_str()};
      break;
    case InstallerKind::Package:
      argv = {"xdg-open", path.c_str()};
      break;
  }
  argv.push_back(nullptr);

  glib::ErrorPtr error;
  // Dropping the last reference does not wait: GLib reaps the child when it ends.
  glib::Ptr<GSubprocess> child{
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_INHERIT |
                                                      G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                        glib::out(error))};
  if (!child) {
    // GLib sets the error whenever it gives no process.
    return std::unexpected("Failed to start installer: " + os_error_text(*error));
  }
  return {};
}

}  // namespace virel::shell
