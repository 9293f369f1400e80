/*
 * Fills the configuration and package details from the constants in the identity header. Both take
 * the version from kVersion, so they cannot disagree, but only package_info() parses it.
 */
#include <manifest/identity.h>
#include <manifest/semver.h>

#include <cstdio>
#include <cstdlib>

namespace virel::manifest {

// Fields not set here keep the defaults of webshell::Config.
webshell::Config application_config() {
  webshell::Config config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.build.frontend_dist = "../dist-stub";

  auto& bundle = config.bundle;
  bundle.icons = {"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                  "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                  "desktop-icons/icon.ico"};
  bundle.macos_minimum_system_version = "10.13";
  bundle.ios_minimum_system_version = "14.0";
  bundle.rpm_release = "1";
  bundle.android_min_sdk_version = 24;
  bundle.dmg_window_size = {660, 400};
  bundle.dmg_app_position = {180, 170};
  bundle.dmg_applications_folder_position = {480, 170};

  // No declared windows (set-up builds the main window), no content policy, no tray.
  config.app.with_global_api = true;
  return config;
}

// The version is a constant of the program, so a parse failure is a build mistake that no caller
// could handle; the process prints the reason and aborts.
webshell::PackageInfo package_info() {
  auto version = parse_semver(kVersion);
  if (!version) {
    std::fprintf(stderr, "the application version does not parse: %s\n",
                 version.error().message.c_str());
    std::abort();
  }
  return {std::string(kProductName), std::move(*version), kAuthors, kDescription, kUnderscoreName};
}

}  // namespace virel::manifest
