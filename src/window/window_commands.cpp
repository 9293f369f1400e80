#include "window/window_commands.h"

#include <gio/gio.h>
#include <glib_owners.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "dispatch/os_error.h"
#include "scripts/page_scripts.h"
#include "startup/prologue.h"
#include "startup/start_address.h"
#include "window/same_host.h"
#include "window/window_label.h"
#include "window/window_size.h"

namespace virel::shell {

namespace {

using webshell::CommandReply;
using webshell::Json;
using webshell::PageCommandCall;

constexpr std::string_view kFurtherWindowTitle = "ویرل";

CommandReply null_or_error(const webshell::Result<>& done) {
  if (!done) return std::unexpected(done.error());
  return Json(nullptr);
}

struct SameHostTexts {
  std::string_view no_panel_address, bad_address, foreign_host;
};

std::string same_host_text(SameHostFailure failure, const SameHostTexts& texts) {
  switch (failure) {
    case SameHostFailure::NoPanelAddress:
      return std::string(texts.no_panel_address);
    case SameHostFailure::BadAddress:
      return std::string(texts.bad_address);
    case SameHostFailure::ForeignHost:
      break;
  }
  return std::string(texts.foreign_host);
}

// Further windows always learn the built-in panel address, whatever they open and whatever
// the main window was started on; they get no boot language.
std::string further_window_prologue(const weburl::Url& panel) {
  return "window.__VL_PANEL_URL=" + js_string_literal(panel.href()) + ";\n" +
         std::string(page_scripts_text());
}

CommandReply size_window(const webshell::WindowHandle& window, std::optional<double> width,
                         std::optional<double> height) {
  auto size = clamped_window_size(width, height, kResizeLimits);
  // A full-screen or maximized window would not take the new size.
  (void)window.set_fullscreen(false);
  (void)window.unmaximize();
  if (auto resized = window.set_inner_size({size.width, size.height}); !resized) {
    return std::unexpected(resized.error());
  }
  (void)webshell::center_for_size(window, {size.width, size.height});
  return Json(nullptr);
}

std::expected<std::string, std::string> own_executable() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) return std::unexpected(os_error_text(errno));
  if (static_cast<std::size_t>(length) == sizeof path) {
    return std::unexpected(os_error_text(ENAMETOOLONG));
  }
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

CommandReply virel_window_ctl(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  // Every argument is read first, so a bad size fails every op.
  auto op = webshell::require_string(call, "op");
  if (!op) return std::unexpected(op.error());
  auto width = webshell::optional_f64(call, "width");
  if (!width) return std::unexpected(width.error());
  auto height = webshell::optional_f64(call, "height");
  if (!height) return std::unexpected(height.error());

  if (*op == "size") return size_window(*window, *width, *height);
  if (*op == "close") return null_or_error(window->close());
  if (*op == "front") {
    (void)window->show();
    return null_or_error(window->set_focus());
  }
  if (*op == "framed") return null_or_error(window->set_decorations(true));
  if (*op == "frameless") return null_or_error(window->set_decorations(false));
  if (*op == "maximize") return null_or_error(window->maximize());
  if (*op == "fullscreen") return null_or_error(window->set_fullscreen(true));
  return std::unexpected(std::string("virel_window_ctl: unknown op"));
}

CommandReply virel_open_window(const PageCommandCall& call) {
  const webshell::AppHandle& app = call.app;
  auto url = webshell::require_string(call, "url");
  if (!url) return std::unexpected(url.error());
  auto width = webshell::optional_f64(call, "width");
  if (!width) return std::unexpected(width.error());
  auto height = webshell::optional_f64(call, "height");
  if (!height) return std::unexpected(height.error());
  auto wanted_label = webshell::optional_string(call, "label");
  if (!wanted_label) return std::unexpected(wanted_label.error());
  auto title = webshell::optional_string(call, "title");
  if (!title) return std::unexpected(title.error());

  auto address = same_host_address(*url);
  if (!address) {
    return std::unexpected(same_host_text(
        address.error(), {"virel_open_window: no panel address", "virel_open_window: bad address",
                          "virel_open_window: foreign host refused"}));
  }
  auto panel = weburl::parse(built_in_start_address());
  if (!panel) return std::unexpected(std::string("virel_open_window: no panel address"));

  std::string label = further_window_label(*wanted_label);
  if (auto existing = app.window(label)) {
    // An open window is only brought forward: neither navigated, resized nor retitled.
    (void)existing->show();
    (void)existing->set_focus();
    return Json(nullptr);
  }

  auto size = clamped_window_size(*width, *height, kFurtherWindowLimits);
  webshell::WindowOptions options;
  options.label = std::move(label);
  options.url = webshell::ExternalUrl{std::move(*address)};
  options.title = title->has_value() ? std::move(**title) : std::string(kFurtherWindowTitle);
  options.inner_size = webshell::LogicalSize{size.width, size.height};
  options.focused = true;
  options.initialization_script = further_window_prologue(*panel);

  auto built = app.build_window(std::move(options));
  if (!built) return std::unexpected(built.error());
  (void)built->set_focus();
  return Json(nullptr);
}

CommandReply virel_open_app_window(const PageCommandCall& call) {
  auto url = webshell::require_string(call, "url");
  if (!url) return std::unexpected(url.error());
  auto address = same_host_address(*url);
  if (!address) {
    return std::unexpected(same_host_text(
        address.error(),
        {"virel_open_app_window: no panel address", "bad address", "foreign host refused"}));
  }
  auto program = own_executable();
  if (!program) return std::unexpected(program.error());

  std::string argument = address->href();
  const gchar* argv[] = {program->c_str(), argument.c_str(), nullptr};
  glib::ErrorPtr error;
  // The second shell lives on its own: the last reference goes at once, and GLib reaps the
  // child whenever it ends.
  glib::Ptr<GSubprocess> child{
      g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDIN_INHERIT, glib::out(error))};
  if (!child) return std::unexpected(os_error_text(*error));
  return Json(nullptr);
}

}  // namespace virel::shell
