#pragma once
// The page's sign-in commands. The state is answered on the main thread; the other four run
// inside a task of the run time and do their blocking work on its blocking pool.
#include <virel/signin/operations.h>
#include <webshell/command.h>

#include <atomic>
#include <cstdint>

namespace virel::shell {

// The newest sign-out stamp this process has taken as its own or has already followed.
extern std::atomic<std::int64_t> last_seen_signout_at;

// Sign out everywhere on the blocking pool; false at once when shared sign-in is off.
signin::SigninRemoved forget_shared_record_async();

webshell::CommandReply virel_signin_state(const webshell::PageCommandCall& call);

// Run these inside a task; they wait for the blocking pool.
webshell::CommandReply virel_signin_mint(const webshell::PageCommandCall& call);
webshell::CommandReply virel_signin_share(const webshell::PageCommandCall& call);
webshell::CommandReply virel_signin_forget(const webshell::PageCommandCall& call);
webshell::CommandReply virel_signin_forget_here(const webshell::PageCommandCall& call);

}  // namespace virel::shell
