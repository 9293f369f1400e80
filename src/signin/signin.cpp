#include "signin/signin.h"

#include <virel/signin/stamp.h>
#include <virel/signin/store_dir.h>
#include <virel/signin/vault.h>
#include <webshell/runtime.h>
#include <weburl/url.h>

#include <optional>
#include <string>

#include "dispatch/trusted_page.h"
#include "startup/start_address.h"

namespace virel::shell {

std::atomic<std::int64_t> last_seen_signout_at{0};

namespace {

using webshell::CommandReply;
using webshell::Json;
using webshell::PageCommandCall;

constexpr std::string_view kUntrusted = "no";

CommandReply word_reply(const signin::SigninFailure& failure) {
  return std::unexpected(std::string(failure.word()));
}

CommandReply removed_reply(const signin::SigninRemoved& removed) {
  if (!removed) return word_reply(removed.error());
  return Json(*removed);
}

using Job = signin::SigninDone (*)(std::string dir, std::string text);

// Mint and share: the window, then the argument, then the trusted page, then the gate.
CommandReply run_record_job(const PageCommandCall& call, std::string_view key, Job job) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  auto text = webshell::require_string(call, key);
  if (!text) return std::unexpected(text.error());
  if (!is_trusted_panel_webview(call)) return std::unexpected(std::string(kUntrusted));
  if (!signin::shared_signin_enabled()) return Json(false);
  auto done = webshell::runtime::spawn_blocking([job, dir = signin::signin_dir(),
                                                 text = std::move(*text)]() mutable {
                return job(std::move(dir), std::move(text));
              }).wait();
  if (!done) return word_reply(signin::SigninFailure::worker());
  if (!*done) return word_reply(done->error());
  return Json(true);
}

}  // namespace

signin::SigninRemoved forget_shared_record_async() {
  if (!signin::shared_signin_enabled()) return false;
  auto removed = webshell::runtime::spawn_blocking([dir = signin::signin_dir()]() mutable {
                   return signin::forget_shared_record(std::move(dir));
                 }).wait();
  if (!removed) return std::unexpected(signin::SigninFailure::worker());
  return *removed;
}

CommandReply virel_signin_state(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  if (!is_trusted_panel_webview(call)) return std::unexpected(std::string(kUntrusted));
  bool signed_in = false;
  if (signin::shared_signin_enabled()) {
    const auto store = signin::SharedStore::assemble(signin::signin_dir());
    const auto read = signin::read_shared_record(store.vault);
    signed_in = read && read->has_value();
  }
  Json reply = Json::object();
  reply["signed_in"] = signed_in;
  return reply;
}

CommandReply virel_signin_mint(const PageCommandCall& call) {
  return run_record_job(call, "access", signin::mint_shared_record);
}

CommandReply virel_signin_share(const PageCommandCall& call) {
  return run_record_job(call, "ticket", signin::adopt_shared_ticket);
}

CommandReply virel_signin_forget(const PageCommandCall&) {
  return removed_reply(forget_shared_record_async());
}

CommandReply virel_signin_forget_here(const PageCommandCall& call) {
  auto window = webshell::calling_window(call);
  if (!window) return std::unexpected(window.error());
  if (!is_trusted_panel_webview(call)) return std::unexpected(std::string(kUntrusted));
  const auto removed = forget_shared_record_async();
  if (!removed) return word_reply(removed.error());
  // Taken as seen before the page is reset, so the watcher does not reset it a second time.
  last_seen_signout_at.exchange(signin::signed_out_at(signin::signin_dir()));
  signin::log_signin("forget: this app clears its cookies now");
  (void)window->clear_all_browsing_data();
  // Always the panel's own address, whatever the shell was started on.
  if (auto panel = weburl::parse(built_in_start_address())) (void)window->navigate(*panel);
  return Json(*removed);
}

}  // namespace virel::shell
