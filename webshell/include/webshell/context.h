#pragma once
// The one record the application is built from: identity, settings, icon, embedded frontend,
// page scripts and the permission authority. Built once before the event loop; read-only after.
#include <webshell/acl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // pre-release, empty when none
  std::string build;  // build metadata, empty when none
  std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view underscore_name;  // the package name with "_" for "-"
};

struct Position {
  int x = 0, y = 0;
};
struct Dimensions {
  unsigned width = 0, height = 0;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::optional<std::string> macos_minimum_system_version;
  std::optional<std::string> ios_minimum_system_version;
  std::optional<std::string> rpm_release;
  std::optional<unsigned> android_min_sdk_version;
  Dimensions dmg_window_size;
  Position dmg_app_position;
  Position dmg_applications_folder_position;
  std::optional<std::string> publisher, category, short_description, long_description;
  std::vector<std::string> resources, external_binaries, file_associations;
};

struct WindowConfig {};  // declared windows; this layer builds none of its own

struct AppSettings {
  std::vector<WindowConfig> windows;
  std::optional<std::string> csp, dev_csp;
  bool with_global_api = false;  // add the page-API script to every page
  bool tray_icon = false;
};

struct BuildSettings {
  std::string frontend_dist;
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command, before_build_command;
};

struct Config {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  BuildSettings build;
  BundleSettings bundle;
  AppSettings app;
};

// Raw pixels, borrowed from the program's data.
struct Icon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// Frontend files stored Brotli-compressed in the program.
class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  explicit EmbeddedAssets(std::map<std::string, std::span<const std::uint8_t>> files);
  // The decompressed bytes of `path` ("/index.html"), or nothing for any other path.
  std::optional<std::string> get(std::string_view path) const;
  const std::map<std::string, std::span<const std::uint8_t>>& files() const { return files_; }
  std::vector<std::string> global_hashes;
  std::map<std::string, std::vector<std::string>> page_hashes;

 private:
  std::map<std::string, std::span<const std::uint8_t>> files_;
};

struct ApplicationContext {
  Config config;
  EmbeddedAssets assets;
  Icon default_window_icon;
  PackageInfo package_info;
  std::vector<std::string> page_api_scripts;  // added to every page when the global API is on
  PermissionAuthority authority;
};

// The layer's own page-API script, defining `window[global_name]` with `core.invoke` and
// `event.listen/unlisten/emit/emitTo`; the application names the global and the context carries it.
std::string page_api_script(std::string_view global_name);

// The version of this layer, reported by the app plugin.
std::string_view layer_version();

}  // namespace webshell
