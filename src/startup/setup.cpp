#include "startup/setup.h"

#include <virel/signin/operations.h>
#include <virel/signin/store_dir.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "scripts/page_scripts.h"
#include "signin/signin_session.h"
#include "startup/page_address.h"
#include "startup/permission_policy.h"
#include "startup/permission_request.h"
#include "startup/prologue.h"
#include "startup/shell_locale.h"
#include "update/update_slot.h"

namespace virel::shell {

namespace {

[[noreturn]] void stop(const webshell::AppHandle& app, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  app.cleanup_before_exit();
  // Leave without running static destructors under the engine's threads.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

webshell::Result<> setup_app(const webshell::AppHandle& app, SetupInput input) {
  app.state().insert(std::make_shared<UpdateSlot>());

  std::optional<std::string> session_address;
  if (signin::shared_signin_enabled()) {
    session_address = start_shared_session(input.start_address);
  } else {
    signin::log_signin("start: off");
  }
  // The prologue and the sign-out following keep the start address, never the session one.
  const std::string& window_address = session_address ? *session_address : input.start_address;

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
  if (begins_with_http(input.start_address)) {
    (void)window->with_webview([host = expected_host_of(input.start_address)](WebKitWebView* view) {
      install_permission_handler(view, host);
    });
  }

  if (signin::shared_signin_enabled()) {
    (void)window->on_window_event(
        [hook = MainWindowFocusHook{*window, input.start_address}](
            const webshell::WindowEvent& event) { on_main_window_focus(hook, event); });
    if (!start_signout_watcher(SignoutWatcher{*window, input.start_address})) {
      stop(app, "failed to spawn thread");
    }
  }
  return {};
}

}  // namespace virel::shell
