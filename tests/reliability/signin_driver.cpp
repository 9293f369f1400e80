// Drives the shared sign-in library the way many shells of one user do, from one process:
// a seeded mix of mints, adopts and sign-outs against one store directory and the session's
// keyring. After every operation it reads the stored text without the lock, as a watcher of
// another shell would, so that a half-written record shows up. One JSON line per operation.
//
//   signin_driver --dir DIR --ops N --seed S --user ID [--hold-lock SECONDS]
//
// --hold-lock takes the store lock, says "held" and sleeps, for a test that kills a holder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "virel/signin/exchanges.h"
#include "virel/signin/http_client.h"
#include "virel/signin/operations.h"
#include "virel/signin/record.h"
#include "virel/signin/stamp.h"
#include "virel/signin/store_lock.h"
#include "virel/signin/vault.h"

namespace {

using namespace virel::signin;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string dir;
  std::string user;
  int ops = 50;
  unsigned seed = 1;
  int hold_lock_s = 0;
};

// A fresh login token of the user from the stand-in platform's control interface; the old one
// ends with every sign-out everywhere.
std::string fresh_access(HttpClient& http, const std::string& user) {
  auto reply = http.post_json("/__control/api/users", nlohmann::json{{"id", user}}.dump());
  auto value = nlohmann::json::parse(reply.body, nullptr, false);
  if (!value.is_object() || !value["accessToken"].is_string()) return "no-token-available";
  return value["accessToken"].get<std::string>();
}

// What a reader outside the lock finds: absent, valid, invalid (half-written or foreign), or
// the store's failure.
std::string stored_state() {
  auto entry = open_vault_entry(vault_names());
  if (!entry) return "error";
  auto secret = entry->secret();
  if (!secret) return "error";
  if (!*secret) return "absent";
  return shared_record_from_json(**secret) ? "valid" : "invalid";
}

std::string word_of(const SigninDone& done) {
  return done ? "true" : std::string(done.error().word());
}

std::string word_of(const SigninRemoved& removed) {
  if (!removed) return std::string(removed.error().word());
  return *removed ? "removed" : "no-record";
}

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int hold_lock(const Options& o) {
  auto lock = acquire_store_lock(o.dir, std::chrono::seconds(3));
  if (!lock) {
    std::printf("{\"op\":\"hold\",\"outcome\":\"busy\"}\n");
    return 1;
  }
  std::printf("{\"op\":\"hold\",\"outcome\":\"held\"}\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(o.hold_lock_s));
  return 0;
}

int run(const Options& o) {
  std::mt19937 pick(o.seed);
  HttpClient control = signin_http_client();
  std::string access = fresh_access(control, o.user);
  for (int i = 0; i < o.ops; ++i) {
    const unsigned roll = pick() % 10;
    const std::string_view op = roll < 4 ? "mint" : roll < 7 ? "adopt" : "signout";
    const auto started = Clock::now();
    std::string outcome;
    std::int64_t stamp = 0;
    if (op == "mint") {
      outcome = word_of(mint_shared_record(o.dir, access));
    } else if (op == "adopt") {
      // The ticket a page would bring; when the platform refuses one, an unknown one is sent,
      // which the adopt must refuse in its turn.
      auto ticket = request_ticket(control, access);
      outcome = word_of(adopt_shared_ticket(o.dir, ticket ? *ticket : "unknown-ticket-000000"));
    } else {
      SharedStore store = SharedStore::assemble(o.dir);
      outcome = word_of(sign_out_everywhere(store));
      stamp = signed_out_at(o.dir);
    }
    const double took_ms = ms_since(started);
    if (outcome == "refused") access = fresh_access(control, o.user);
    nlohmann::json line = {{"op", op},
                           {"outcome", outcome},
                           {"ms", took_ms},
                           {"stored", stored_state()},
                           {"stamp", stamp},
                           {"end_ms", std::chrono::duration<double, std::milli>(
                                          Clock::now().time_since_epoch())
                                          .count()}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--dir") {
      o.dir = value;
    } else if (flag == "--user") {
      o.user = value;
    } else if (flag == "--ops") {
      o.ops = std::atoi(value);
    } else if (flag == "--seed") {
      o.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (flag == "--hold-lock") {
      o.hold_lock_s = std::atoi(value);
    } else {
      std::fprintf(stderr, "signin_driver: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (o.dir.empty()) {
    std::fprintf(stderr, "usage: signin_driver --dir DIR --ops N --seed S --user ID\n");
    return 2;
  }
  return o.hold_lock_s > 0 ? hold_lock(o) : run(o);
}
