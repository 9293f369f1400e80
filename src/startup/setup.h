#pragma once
// The set-up hook: the update slot, the main window and its web-view policy.
#include <webshell/app.h>
#include <webshell/result.h>

#include <string>

namespace virel::shell {

struct SetupInput {
  std::string title;
  std::string start_address;
};

webshell::Result<> setup_app(const webshell::AppHandle& app, SetupInput input);

}  // namespace virel::shell
