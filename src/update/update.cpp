#include "update/update.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "dispatch/trusted_page.h"
#include "update/installer_start.h"
#include "update/update_download.h"
#include "update/update_folder.h"
#include "update/update_slot.h"

namespace virel::shell {
namespace {

using webshell::CommandReply;
using webshell::Json;
using webshell::PageCommandCall;

// An installer is code the page hands to the shell to run, so only the panel itself may send
// one, however many other platform pages the capability admits.
constexpr const char* kNotOwnPage = "update: not the application's own page";
constexpr const char* kProgressEvent = "virel://update-progress";

std::expected<std::shared_ptr<UpdateSlot>, std::string> update_slot(const PageCommandCall& call) {
  auto slot = call.app.state().get<UpdateSlot>();
  if (!slot)
    return std::unexpected(webshell::invalid_args(call.command, "slot", "state not managed"));
  return slot;
}

}  // namespace

CommandReply virel_update_begin(const PageCommandCall& call) {
  if (!is_trusted_panel_webview(call)) return std::unexpected(kNotOwnPage);
  auto slot = update_slot(call);
  if (!slot) return std::unexpected(std::move(slot.error()));
  auto filename = webshell::require_string(call, "filename");
  if (!filename) return std::unexpected(std::move(filename.error()));
  auto total = webshell::optional_u64(call, "total");
  if (!total) return std::unexpected(std::move(total.error()));

  auto path = begin_download(**slot, *filename, total->value_or(0), update_temp_dir());
  if (!path) return std::unexpected(std::move(path.error()));
  return Json(std::move(*path));
}

CommandReply virel_update_chunk(const PageCommandCall& call) {
  if (!is_trusted_panel_webview(call)) return std::unexpected(kNotOwnPage);
  auto slot = update_slot(call);
  if (!slot) return std::unexpected(std::move(slot.error()));
  auto data = webshell::require_string(call, "data");
  if (!data) return std::unexpected(std::move(data.error()));

  auto progress = append_chunk(**slot, *data);
  if (!progress) return std::unexpected(std::move(progress.error()));
  // The chunk is on disk whether or not the page hears of it.
  (void)emit_update_progress(call.app, *progress);
  return Json(progress->received);
}

CommandReply virel_update_install(const PageCommandCall& call) {
  if (!is_trusted_panel_webview(call)) return std::unexpected(kNotOwnPage);
  auto slot = update_slot(call);
  if (!slot) return std::unexpected(std::move(slot.error()));

  auto installer = prepare_install(**slot);
  if (!installer) return std::unexpected(std::move(installer.error()));
  if (auto started = start_installer(installer->path, installer->kind); !started) {
    return std::unexpected(std::move(started.error()));
  }
  try {
    std::thread(exit_after_installer_start, call.app).detach();
  } catch (const std::system_error&) {
    // The installer runs already and expects the shell gone; leave without the grace period.
    call.app.request_exit(0);
  }
  return Json(std::move(installer->path));
}

webshell::Result<> emit_update_progress(const webshell::AppHandle& app,
                                        const UpdateProgress& progress) {
  return app.emit(kProgressEvent, update_progress_json(progress));
}

void exit_after_installer_start(webshell::AppHandle app) {
  // Time for the reply to reach the page and for the installer to get going.
  std::this_thread::sleep_for(std::chrono::nanoseconds(900'000'000));
  if (!app.request_exit(0)) {
    app.cleanup_before_exit();
    ::_exit(0);
  }
}

}  // namespace virel::shell
