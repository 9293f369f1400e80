#pragma once
// The page's window commands: change the calling window, open a further window on the panel's
// host, start a second shell there.
#include <webshell/command.h>

namespace virel::shell {

// Both wait for the main thread: run them inside a task of the run time and answer the call's
// reply slot with what they give.
webshell::CommandReply virel_window_ctl(const webshell::PageCommandCall& call);
webshell::CommandReply virel_open_window(const webshell::PageCommandCall& call);

// Returns as soon as the second shell has started; main thread.
webshell::CommandReply virel_open_app_window(const webshell::PageCommandCall& call);

}  // namespace virel::shell
