#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "virel/signin/exchanges.h"
#include "virel/signin/http_client.h"
#include "virel/signin/vault.h"

namespace virel::signin {

// What one sign-in operation needs of the store and the network, assembled afresh for every
// operation and dropped when it ends.
struct SharedStore {
  VaultNames vault;
  std::string dir;
  std::chrono::milliseconds lock_wait;
  HttpClient http;

  static SharedStore assemble(std::string dir);
};

// The failure of a sign-in operation. Its word is what the log, the page and the command line
// show; the secret store's own texts never reach it.
class SigninFailure {
 public:
  enum class Kind { Busy, Refused, NoVault, Text };

  static constexpr SigninFailure busy() { return {Kind::Busy, "busy"}; }
  static constexpr SigninFailure refused() { return {Kind::Refused, "refused"}; }
  static constexpr SigninFailure no_vault() { return {Kind::NoVault, "no-vault"}; }
  static constexpr SigninFailure bad_token() { return {Kind::Text, "bad-token"}; }
  static constexpr SigninFailure bad_ticket() { return {Kind::Text, "bad-ticket"}; }
  static constexpr SigninFailure unavailable() { return {Kind::Text, "unavailable"}; }
  static constexpr SigninFailure bad_reply() { return {Kind::Text, "bad-reply"}; }
  // A blocking job that ended without a result.
  static constexpr SigninFailure worker() { return {Kind::Text, "worker"}; }

  Kind kind() const { return kind_; }
  std::string_view word() const { return word_; }
  friend bool operator==(const SigninFailure&, const SigninFailure&) = default;

 private:
  constexpr SigninFailure(Kind kind, std::string_view word) : kind_(kind), word_(word) {}
  Kind kind_;
  std::string_view word_;
};

// The same words for every exchange, in mint and adopt alike.
SigninFailure failure_of(NetFailure failure);

// Mint and adopt succeed or give a word; they never give false.
using SigninDone = std::expected<void, SigninFailure>;
// Whether a shared record existed, or a word.
using SigninRemoved = std::expected<bool, SigninFailure>;

// Turns the page's access token into the shared record. Blocking; logs one line.
SigninDone mint_shared_record(std::string dir, std::string access);

// Turns a one-time ticket into the shared record. Blocking; logs one line.
SigninDone adopt_shared_ticket(std::string dir, std::string ticket);

// Logs the shared session out at the platform, removes the record and advances the sign-out
// stamp, all under the store lock. Gives busy or no-vault only; logs nothing.
SigninRemoved sign_out_everywhere(SharedStore& store);

// sign_out_everywhere with its log line. Blocking.
SigninRemoved forget_shared_record(std::string dir);

// Writes "[virel-signin] " + message as one line on standard error.
void log_signin(std::string_view message);

}  // namespace virel::signin
