#pragma once
// The start-up hand-off that signs the main window's page in from the shared record, and the
// following of sign-outs made by other shells of the same user.
#include <webshell/result.h>
#include <webshell/window.h>

#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

// Why a hand-off gave no session address.
enum class StartupSigninStatus { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view status_word(StartupSigninStatus status);

// Blocks until the platform has answered; gives the session address that signs the page in,
// or nothing when the window should open on the start address. Logs one line.
std::optional<std::string> start_shared_session(std::string_view start_address);

// Resets the main web view when another shell signed out everywhere since the newest stamp
// seen here. False when the web view is gone or could not be sent back: the watcher stops.
bool check_signed_out_elsewhere(const webshell::WindowHandle& window,
                                std::string_view start_address);

struct SignoutWatcher {
  webshell::WindowHandle window;
  std::string start_address;
};

struct MainWindowFocusHook {
  webshell::WindowHandle window;
  std::string start_address;
};

// Every 1.5 s until a check says stop.
void watch_signed_out_elsewhere(SignoutWatcher watcher);

void on_main_window_focus(const MainWindowFocusHook& hook, const webshell::WindowEvent& event);

// Starts the detached watcher thread; false when no thread could be started.
bool start_signout_watcher(SignoutWatcher watcher);

}  // namespace virel::shell
