#pragma once
// The self-update page commands: the page sends an installer in base64 chunks, then asks the
// shell to start it, and the shell makes way for it by exiting.
#include <webshell/app.h>
#include <webshell/command.h>
#include <webshell/result.h>

#include "update/update_progress.h"

namespace virel::shell {

// Each acts only for the application's own page. Arguments: `filename`, optional `total`;
// replies the download file's path.
webshell::CommandReply virel_update_begin(const webshell::PageCommandCall& call);
// Argument `data` (base64); replies the bytes received so far, after one progress event.
webshell::CommandReply virel_update_chunk(const webshell::PageCommandCall& call);
// Starts the finished download; replies its path, and the shell exits shortly after.
webshell::CommandReply virel_update_install(const webshell::PageCommandCall& call);

// Sends `virel://update-progress` to every page and listener.
webshell::Result<> emit_update_progress(const webshell::AppHandle& app,
                                        const UpdateProgress& progress);

// Body of the thread started after an installer: waits 0.9 s, then ends the event loop with
// status 0, or the process itself when the loop cannot be reached.
void exit_after_installer_start(webshell::AppHandle app);

}  // namespace virel::shell
