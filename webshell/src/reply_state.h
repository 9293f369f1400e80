#pragma once
// A page command request that is owned until it is finished.
#include <glib_owners.h>
#include <webkit2/webkit2.h>
#include <webshell/command.h>

#include <atomic>
#include <string>

namespace webshell {

struct ReplySlot::State {
  std::atomic<bool> answered{false};  // the first answer wins, from any thread
  // Main thread only. Null once the request is finished.
  glib::Ptr<WebKitURISchemeRequest> request;
  std::string origin;  // the caller's Origin header, echoed for CORS
};

using ReplyState = ReplySlot::State;

// Finishes the request with `reply` unless it is finished already (main thread).
void finish_request(ReplyState& state, const CommandReply& reply);

inline constexpr const char* kDroppedText = "command dropped without a reply";

}  // namespace webshell
