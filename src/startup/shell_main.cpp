#include "startup/shell_main.h"

#include <manifest/application_context.h>
#include <webshell/builder.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"
#include "signin/signin_command_line.h"
#include "startup/command_line.h"
#include "startup/setup.h"
#include "startup/shell_locale.h"
#include "startup/sized_thread.h"
#include "startup/start_address.h"

namespace virel::shell {

namespace {

constexpr size_t kManifestStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fail_to_start(const std::string& failure) {
  std::fprintf(stderr, "error while running virel desktop shell: %s\n", failure.c_str());
  std::exit(EXIT_FAILURE);
}

// The context is built on a thread with a large stack of its own, and joined at once.
std::optional<webshell::ApplicationContext> context_from_manifest_thread() {
  std::optional<webshell::ApplicationContext> context;
  if (!run_on_sized_thread(kManifestStackBytes, ThreadEnd::Joined, [&context] {
        context = manifest::application_context(manifest::embedded_assets());
      })) {
    return std::nullopt;
  }
  return context;
}

}  // namespace

void set_env_to_one(const char* name) { setenv(name, "1", 1); }

void shell_main(int argc, char** argv) {
  {
    std::vector<std::string> args(argv, argv + argc);
    if (auto action = choose_command_line_action(args); action != CommandLineAction::None) {
      run_signin_command_line(action);
    }
  }

  // Before any thread exists, so that the engine and every later thread see them.
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    if (std::getenv(name) == nullptr) set_env_to_one(name);
  }

  std::string start_address =
      choose_start_address(argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt);
  std::string title = window_title_for_locale();

  auto context = context_from_manifest_thread();
  if (!context) fail_to_start("the manifest thread gave no application context");

  webshell::AppBuilder builder(std::move(*context));
  builder.invoke_handler(dispatch_page_command)
      .setup(
          [input = SetupInput{std::move(title), std::move(start_address)}](
              const webshell::AppHandle& app) mutable { return setup_app(app, std::move(input)); });
  auto app = builder.build();
  if (!app) fail_to_start(app.error());
  app->run();
}

}  // namespace virel::shell
