/*
 * Runs the sign-in jobs on the shared record: mint gets a ticket and then, like adopt, redeems it
 * and stores the result, while forget logs out and removes the entry. Each job takes the store
 * lock before it touches the network or the vault and holds it through its last step, so processes
 * sharing the store take turns. Failures from below are reduced to the fixed words of
 * SigninFailure. The public wrappers assemble a store for one job, drop it, and then log the
 * outcome.
 */
#include "virel/signin/operations.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "lib/text.h"
#include "virel/signin/record.h"
#include "virel/signin/stamp.h"
#include "virel/signin/store_lock.h"

namespace virel::signin {
namespace {

using namespace std::chrono_literals;

// Every lock failure becomes busy, an I/O error as much as a timeout; the operating system's text
// is dropped here.
std::expected<StoreLock, SigninFailure> take_lock(const SharedStore& store) {
  auto lock = acquire_store_lock(store.dir, store.lock_wait);
  if (!lock) return std::unexpected(SigninFailure::busy());
  return std::move(*lock);
}

// Redeems the ticket and writes the record it gives, under the caller's lock.
SigninDone store_client_session(SharedStore& store, std::string_view ticket) {
  auto session = redeem_ticket(store.http, ticket);
  if (!session) return std::unexpected(failure_of(session.error()));
  const auto record =
      new_shared_record(std::move(session->user_id), std::move(session->refresh_token));
  // Reply values that fail the record's tests give the same word as a failed vault write.
  if (!record) return std::unexpected(SigninFailure::no_vault());
  if (!write_vault(store.vault, shared_record_to_json(*record))) {
    return std::unexpected(SigninFailure::no_vault());
  }
  return {};
}

SigninDone mint(SharedStore& store, const std::string& access) {
  // Tested before the lock, so a blank token costs neither a wait nor a request.
  if (trim_white_space(access).empty()) return std::unexpected(SigninFailure::bad_token());
  auto lock = take_lock(store);
  if (!lock) return std::unexpected(lock.error());
  // The token goes out as the page gave it; the trimmed text only decides emptiness.
  auto ticket = request_ticket(store.http, access);
  if (!ticket) return std::unexpected(failure_of(ticket.error()));
  return store_client_session(store, *ticket);
}

SigninDone adopt(SharedStore& store, const std::string& ticket) {
  if (trim_white_space(ticket).empty()) return std::unexpected(SigninFailure::bad_ticket());
  auto lock = take_lock(store);
  if (!lock) return std::unexpected(lock.error());
  return store_client_session(store, ticket);
}

// The job's outcome, logged once the lock and the store are gone.
SigninDone logged(std::string_view operation, SigninDone done) {
  if (done) {
    log_signin(std::string(operation) + ": shared record written");
  } else {
    log_signin(std::string(operation) + ": " + std::string(done.error().word()));
  }
  return done;
}

}  // namespace

SharedStore SharedStore::assemble(std::string dir) {
  // The 3 s is how long a job waits for another holder of the lock before it gives up.
  return SharedStore{vault_names(), std::move(dir), 3s, signin_http_client()};
}

SigninFailure failure_of(NetFailure failure) {
  switch (failure) {
    case NetFailure::Rejected:
      return SigninFailure::refused();
    case NetFailure::Unreachable:
      return SigninFailure::unavailable();
    case NetFailure::Malformed:
      break;
  }
  // Malformed lands here, as would any value outside the enum.
  return SigninFailure::bad_reply();
}

SigninDone mint_shared_record(std::string dir, std::string access) {
  // A default SigninDone means success, so the value counts for nothing until the block below
  // assigns it.
  SigninDone done;
  {
    auto store = SharedStore::assemble(std::move(dir));
    done = mint(store, access);
  }
  return logged("mint", std::move(done));
}

SigninDone adopt_shared_ticket(std::string dir, std::string ticket) {
  SigninDone done;
  {
    auto store = SharedStore::assemble(std::move(dir));
    done = adopt(store, ticket);
  }
  return logged("adopt", std::move(done));
}

// The record is read before the entry is deleted because the platform logout needs its refresh
// token. If the vault cannot be read, the job ends with nothing changed; the stamp advances only
// after the delete has succeeded.
SigninRemoved sign_out_everywhere(SharedStore& store) {
  auto lock = take_lock(store);
  if (!lock) return std::unexpected(lock.error());
  const auto read = read_shared_record(store.vault);
  if (!read) return std::unexpected(SigninFailure::no_vault());
  const std::optional<SharedRecord>& record = *read;
  if (record) logout_everywhere(store.http, record->refresh_token);
  // Also without a record: whatever unusable entry is there goes too.
  if (!delete_vault(store.vault)) return std::unexpected(SigninFailure::no_vault());
  (void)write_signout_stamp(store.dir);
  // The early returns above leave this to the guard's destructor. Releasing after the stamp means
  // the next holder finds both the entry and the stamp dealt with.
  release_store_lock(*lock);
  // False is still a success: there was no valid record to log out.
  return record.has_value();
}

SigninRemoved forget_shared_record(std::string dir) {
  SigninRemoved removed;
  {
    auto store = SharedStore::assemble(std::move(dir));
    removed = sign_out_everywhere(store);
  }
  if (!removed) {
    log_signin("forget: " + std::string(removed.error().word()));
  } else {
    log_signin(*removed ? "forget: record removed" : "forget: no record");
  }
  return removed;
}

void log_signin(std::string_view message) {
  std::string line = "[virel-signin] ";
  line.append(message);
  line.push_back('\n');
  // One write, so that lines of concurrent jobs do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace virel::signin
