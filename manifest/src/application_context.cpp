/*
 * Gathers configuration, assets, icon, package details, page script and command authority into one
 * context returned by value. A version or capability that does not resolve ends the process here
 * instead of returning an error.
 */
#include <manifest/application_context.h>
#include <manifest/capability.h>
#include <manifest/identity.h>

namespace virel::manifest {

webshell::ApplicationContext application_context(webshell::EmbeddedAssets assets) {
  webshell::ApplicationContext context;
  context.config = application_config();
  context.assets = std::move(assets);
  context.default_window_icon = default_window_icon();
  context.package_info = package_info();
  context.page_api_scripts = {webshell::page_api_script("__VIREL_SHELL__")};
  context.authority = permission_authority();
  return context;
}

}  // namespace virel::manifest
