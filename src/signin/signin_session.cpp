#include "signin/signin_session.h"

#include <virel/signin/exchanges.h>
#include <virel/signin/operations.h>
#include <virel/signin/record.h>
#include <virel/signin/session_url.h>
#include <virel/signin/stamp.h>
#include <virel/signin/store_dir.h>
#include <virel/signin/store_lock.h>
#include <virel/signin/vault.h>
#include <weburl/url.h>

#include <chrono>
#include <memory>
#include <thread>

#include "signin/signin.h"
#include "startup/sized_thread.h"

namespace virel::shell {

namespace {

using namespace std::chrono_literals;
using Status = StartupSigninStatus;

constexpr auto kWatchEvery = 1500ms;
constexpr size_t kWatcherStackBytes = 2 * 1024 * 1024;

std::expected<std::string, Status> hand_off(signin::SharedStore& store,
                                            std::string_view start_address) {
  auto lock = signin::acquire_store_lock(store.dir, store.lock_wait);
  if (!lock) return std::unexpected(Status::Busy);
  const auto read = signin::read_shared_record(store.vault);
  if (!read) return std::unexpected(Status::NoVault);
  if (!*read) return std::unexpected(Status::NoRecord);
  const signin::SharedRecord& record = **read;

  auto pair = signin::refresh_session(store.http, record.refresh_token);
  if (!pair) {
    if (pair.error() != signin::NetFailure::Rejected) return std::unexpected(Status::Offline);
    (void)signin::delete_vault(store.vault);
    return std::unexpected(Status::Refused);
  }
  // The old token is spent now, so the new one is stored before anything else can fail.
  const auto rotated = signin::new_shared_record(record.user_id, std::move(pair->refresh_token));
  if (!rotated) return std::unexpected(Status::NoVault);
  if (!signin::write_vault(store.vault, signin::shared_record_to_json(*rotated))) {
    return std::unexpected(Status::NoVault);
  }

  auto ticket = signin::request_ticket(store.http, pair->token);
  if (!ticket) {
    if (ticket.error() != signin::NetFailure::Rejected) return std::unexpected(Status::Offline);
    (void)signin::delete_vault(store.vault);
    return std::unexpected(Status::Refused);
  }
  return signin::session_url(*ticket, signin::safe_next_path(start_address));
}

}  // namespace

std::string_view status_word(StartupSigninStatus status) {
  switch (status) {
    case Status::NoRecord:
      return "no-record";
    case Status::Refused:
      return "refused";
    case Status::Offline:
      return "offline";
    case Status::Busy:
      return "busy";
    case Status::NoVault:
      break;
  }
  return "no-vault";
}

std::optional<std::string> start_shared_session(std::string_view start_address) {
  std::expected<std::string, Status> address;
  {
    auto store = signin::SharedStore::assemble(signin::signin_dir());
    // Taken before the lock: this shell's own start-up stamp is never a sign-out elsewhere.
    last_seen_signout_at.exchange(signin::signed_out_at(store.dir));
    address = hand_off(store, start_address);
  }
  if (!address) {
    signin::log_signin("start: own sign-in (" + std::string(status_word(address.error())) + ")");
    return std::nullopt;
  }
  signin::log_signin("start: shared session \u2192 ticket hand-off");
  return std::move(*address);
}

bool check_signed_out_elsewhere(const webshell::WindowHandle& window,
                                std::string_view start_address) {
  const std::int64_t stamp = signin::signed_out_at(signin::signin_dir());
  if (stamp > last_seen_signout_at.load()) {
    last_seen_signout_at.exchange(stamp);
    signin::log_signin(
        "signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)window.clear_all_browsing_data();
    if (auto start = weburl::parse(start_address)) return window.navigate(*start).has_value();
  }
  return window.url().has_value();
}

void watch_signed_out_elsewhere(SignoutWatcher watcher) {
  do {
    std::this_thread::sleep_for(kWatchEvery);
  } while (check_signed_out_elsewhere(watcher.window, watcher.start_address));
}

void on_main_window_focus(const MainWindowFocusHook& hook, const webshell::WindowEvent& event) {
  if (event.kind != webshell::WindowEvent::Kind::Focused) return;
  (void)check_signed_out_elsewhere(hook.window, hook.start_address);
}

bool start_signout_watcher(SignoutWatcher watcher) {
  return run_on_sized_thread(
      kWatcherStackBytes, ThreadEnd::Detached,
      [watcher = std::move(watcher)]() mutable { watch_signed_out_elsewhere(std::move(watcher)); });
}

}  // namespace virel::shell
