#pragma once
// One page command call as it reaches the application's handler, its reply slot and the
// argument readers with the error texts pages see.
#include <webshell/acl.h>
#include <webshell/app.h>
#include <webshell/json.h>
#include <webshell/result.h>
#include <webshell/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace webshell {

// The value a command answers with: a JSON value, or an error text that rejects the page's
// promise with exactly that text.
using CommandReply = Result<Json>;

// Answered exactly once, from any thread; the answer is carried to the main thread. A slot
// dropped unanswered rejects the call, so no page promise is left pending.
class ReplySlot {
 public:
  ReplySlot() = default;
  ReplySlot(ReplySlot&&) noexcept;
  ReplySlot& operator=(ReplySlot&&) noexcept;
  ~ReplySlot();

  void answer(CommandReply reply);
  void resolve(Json value) { answer(std::move(value)); }
  void reject(std::string text) { answer(std::unexpected(std::move(text))); }
  explicit operator bool() const { return state_ != nullptr; }

  struct State;
  explicit ReplySlot(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> state_;
};

using BytesPayload = std::vector<std::uint8_t>;

struct PageCommandCall {
  std::string command;                       // own name, or "plugin:NAME|CMD"
  std::variant<Json, BytesPayload> payload;  // a JSON object of named arguments, or raw bytes
  std::optional<WindowHandle> window;  // the calling window; none when the caller is no full window
  std::string webview_label;
  // The calling frame's origin as the engine gave it and admission judged it (a frame's own,
  // not its window's); none when it is unknown.
  std::optional<CallOrigin> origin;
  std::vector<const CommandGrant*> grants;  // the admitting entries, in table order
  ReplySlot reply;
  AppHandle app;
};

// Returns true when it knew the name (it, or a task it started, answers the call); false
// leaves the call unanswered and the layer answers "Command NAME not found".
using CommandHandler = std::function<bool(PageCommandCall&)>;

// Argument readers. Their errors are the full invalid-argument text:
// "invalid args `KEY` for command `COMMAND`: " + reason.

Result<std::string> require_string(const PageCommandCall& call, std::string_view key);
Result<std::optional<std::string>> optional_string(const PageCommandCall& call,
                                                   std::string_view key);
Result<std::optional<double>> optional_f64(const PageCommandCall& call, std::string_view key);
// Any number, as the nearest float; beyond the float range, an infinity.
Result<std::optional<float>> optional_f32(const PageCommandCall& call, std::string_view key);
Result<std::optional<std::uint64_t>> optional_u64(const PageCommandCall& call,
                                                  std::string_view key);
Result<std::uint64_t> require_u64(const PageCommandCall& call, std::string_view key);

// The calling window, or "current webview is not a WebviewWindow".
Result<WindowHandle> calling_window(const PageCommandCall& call);

// Text of an invalid-argument error, for readers built elsewhere.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace webshell
