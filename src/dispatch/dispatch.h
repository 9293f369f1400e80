#pragma once
// The one handler of every admitted page command.
#include <webshell/command.h>
#include <webshell/window.h>

namespace virel::shell {

// True when the name is one this shell answers (it, or a task it started, replies); false
// leaves the call to the layer's not-found answer.
bool dispatch_page_command(webshell::PageCommandCall& call);

}  // namespace virel::shell
