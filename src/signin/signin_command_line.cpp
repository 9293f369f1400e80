#include "signin/signin_command_line.h"

#include <virel/signin/operations.h>
#include <virel/signin/store_dir.h>
#include <virel/signin/vault.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace virel::shell {

namespace {

struct Outcome {
  std::FILE* stream;
  std::string line;
  int status;
};

// Neither action asks the shared sign-in switch: a user can always see and end the session.
Outcome act(CommandLineAction action) {
  auto store = signin::SharedStore::assemble(signin::signin_dir());
  if (action == CommandLineAction::SigninState) {
    const auto read = signin::read_shared_record(store.vault);
    const bool signed_in = read && read->has_value();
    return {stdout, signed_in ? "shared sign-in: signed in" : "shared sign-in: signed out", 0};
  }
  const auto removed = signin::sign_out_everywhere(store);
  if (!removed) {
    return {stderr, "shared sign-in: sign-out failed (" + std::string(removed.error().word()) + ")",
            2};
  }
  return {stdout,
          *removed ? "shared sign-in: signed out (record removed)"
                   : "shared sign-in: signed out (no record)",
          0};
}

}  // namespace

void run_signin_command_line(CommandLineAction action) {
  const Outcome outcome = act(action);
  std::fprintf(outcome.stream, "%s\n", outcome.line.c_str());
  std::exit(outcome.status);
}

}  // namespace virel::shell
