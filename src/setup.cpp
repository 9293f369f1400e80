#include "setup.h"

#include <virel/signin/store_dir.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "page_address.h"
#include "permission_policy.h"
#include "permission_request.h"
#include "prologue.h"
#include "scripts/page_scripts.h"
#include "shell_locale.h"
#include "update_slot.h"

namespace virel::shell {

namespace {

void log_signin(std::string_view line) {
  std::fprintf(stderr, "[virel-signin] %.*s\n", static_cast<int>(line.size()), line.data());
}

[[noreturn]] void stop(const webshell::AppHandle& app, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  app.cleanup_before_exit();
  // No window exists yet; leave without running static destructors under the engine's threads.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

webshell::Result<> setup_app(const webshell::AppHandle& app, SetupInput input) {
  app.state().insert(std::make_shared<UpdateSlot>());

  // The sign-in hand-off is not in this build yet, so the window opens on the start address
  // whether the gate is on or off; the log says which.
  log_signin(signin::shared_signin_enabled() ? "start: own sign-in (hand-off not built)"
                                             : "start: off");
  const std::string& window_address = input.start_address;

  auto page = page_address_for(window_address);
  if (!page) stop(app, page.error());

  webshell::WindowOptions options;
  options.label = "main";
  if (*page) {
    options.url = webshell::ExternalUrl{std::move(**page)};
  } else {
    options.url = webshell::AppPage{"index.html"};
  }
  options.title = std::move(input.title);
  options.inner_size = webshell::LogicalSize{1280, 800};
  options.min_inner_size = webshell::LogicalSize{480, 360};
  options.maximized = true;
  options.visible = true;
  options.initialization_script = page_prologue(
      input.start_address, boot_language(read_locale_variables()), page_scripts_text());

  auto window = app.build_window(std::move(options));
  if (!window) return std::unexpected(window.error());

  // A window that cannot take these keeps working without them.
  (void)window->with_webview(enable_media_settings);
  if (input.start_address.starts_with("http")) {
    (void)window->with_webview([host = expected_host_of(input.start_address)](WebKitWebView* view) {
      install_permission_handler(view, host);
    });
  }
  return {};
}

}  // namespace virel::shell
