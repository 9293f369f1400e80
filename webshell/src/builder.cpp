// Building the application: GTK, the shared web context, the schemes, the default icon.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

#include "app_impl.h"
#include "main_thread.h"

namespace webshell {

// This is the strong reference to the shared state; run() gives its queued callback only a weak
// one.
struct App::Impl {
  std::shared_ptr<AppHandle::Impl> app;
};

App::App(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

AppHandle App::handle() const { return AppHandle(impl_->app); }

void App::run() {
  std::weak_ptr<AppHandle::Impl> weak = impl_->app;
  // Queued rather than called here, so the hook runs from the main loop started below. The weak
  // pointer keeps the queued callback from holding the application alive.
  post_to_main_loop([weak] {
    auto app = weak.lock();
    if (!app || !app->setup) return;
    // Taken out of the shared state, so what the hook captured is released when this callback
    // returns.
    auto setup = std::move(app->setup);
    if (auto done = setup(app->handle()); !done) {
      std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
      app->quit(EXIT_FAILURE);
    }
  });
  g_main_loop_run(impl_->app->loop);
  impl_->app->loop_finished = true;
  int code = impl_->app->exit_code;
  // What pages made lives as long as the application: release it while GTK still runs.
  impl_->app->resources.clear();
  // The engine's threads are still running: leave without static destructors under them.
  std::fflush(nullptr);
  // _Exit runs no atexit handlers and flushes no streams, hence the fflush before it. run()
  // therefore never returns, and destructors of the caller's locals do not run either.
  std::_Exit(code);
}

AppBuilder::AppBuilder(ApplicationContext context) : context_(std::move(context)) {}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

namespace {

Result<> check_icon(const Icon& icon) {
  // An empty buffer means no icon and passes. Otherwise the size must match exactly: 32 x 32 needs
  // 32 * 32 * 4 = 4096 bytes. Widening the width first makes the whole product a size_t.
  if (icon.rgba.empty() || icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) return {};
  return std::unexpected("the default window icon has " + std::to_string(icon.rgba.size()) +
                         " bytes for " + std::to_string(icon.width) + " x " +
                         std::to_string(icon.height) + " RGBA pixels");
}

void set_default_icon(const Icon& icon) {
  if (icon.rgba.empty()) return;
  // The pixels are the program's own data and outlive the pixbuf.
  glib::BytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  // Rows are packed without padding, so the stride is width * 4, 128 bytes for a width of 32.
  // GdkPixbuf takes these sizes on trust, which is why build() runs check_icon() first.
  glib::Ptr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace

Result<App> AppBuilder::build() {
  if (auto icon = check_icon(context_.default_window_icon); !icon) {
    return std::unexpected(icon.error());
  }
  // Unlike gtk_init(), this reports failure instead of ending the process, so the caller gets an
  // error to show.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(std::string("cannot open a display for GTK (DISPLAY is ") +
                           (display ? std::string("\"") + display + "\"" : "unset") + ")");
  }
  mark_main_thread();
  // The context, handler and hook are moved out, so a builder serves for one successful build().
  // From here on the icon must be read from app->context, not context_.
  auto app = std::make_shared<AppHandle::Impl>(std::move(context_));
  app->handler = std::move(handler_);
  app->setup = std::move(setup_);
  set_default_icon(app->context.default_window_icon);
  app->web_context.reset(webkit_web_context_new());
  register_content_scheme(*app);
  register_ipc_scheme(*app);
  app->loop = g_main_loop_new(nullptr, FALSE);
  return App(std::make_shared<App::Impl>(std::move(app)));
}

}  // namespace webshell
