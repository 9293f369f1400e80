// The page-command transport. Who calls is taken from the engine, never from the message: the
// origin from the request's Origin header, the window from the web view that sent it.
#include <libsoup/soup.h>

#include "app_impl.h"
#include "core_plugin_tables.h"
#include "ipc_request.h"
#include "reply_state.h"
#include "window_impl.h"

namespace webshell {

namespace {

constexpr std::size_t kMaxBody = std::size_t{64} << 20;
constexpr gsize kReadChunk = std::size_t{1} << 20;
constexpr const char* kTooLarge = "invalid request: the body is larger than 64 MiB";

std::string not_allowed(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

// The calling page's origin: local for the application's own content; nothing when the engine
// gave none, "null", or something that does not parse.
std::optional<CallOrigin> call_origin(const std::string& header) {
  if (header.empty() || header == "null") return std::nullopt;
  auto url = weburl::parse(header);
  if (!url) return std::nullopt;
  if (url->scheme() == kContentScheme && url->host() == std::optional<std::string>(kContentHost) &&
      !url->port()) {
    return CallOrigin(LocalOrigin{});
  }
  return CallOrigin(std::move(*url));
}

void fail(const std::shared_ptr<ReplyState>& state, std::string text) {
  state->answered = true;
  finish_request(*state, std::unexpected(std::move(text)));
}

// Hands an admitted call to its core plugin or to the application's handler.
void route(AppHandle::Impl& app, PageCommandCall call) {
  const std::string key = call.command;
  bool known = false;
  try {
    if (key.starts_with("plugin:")) {
      std::string_view rest = std::string_view(key).substr(7);
      auto bar = rest.find('|');
      if (bar != std::string_view::npos) {
        known = handle_core_command(rest.substr(0, bar), rest.substr(bar + 1), call);
      }
    } else if (app.handler) {
      known = app.handler(call);
    }
  } catch (...) {
    // Nothing thrown may reach the engine's callback; the page gets a reply all the same.
    call.reply.reject("Command " + key + " failed");
    return;
  }
  if (!known) call.reply.reject("Command " + key + " not found");
}

struct BodyRead {
  std::shared_ptr<AppHandle::Impl> app;
  std::shared_ptr<ReplyState> state;
  std::shared_ptr<WindowHandle::Impl> window;
  CallOrigin origin;
  std::vector<const CommandGrant*> grants;
  IpcTarget target;
  glib::Ptr<GInputStream> stream;
  std::string body;
};

void dispatch(std::unique_ptr<BodyRead> read) {
  PageCommandCall call{.command = std::move(read->target.command),
                       .payload = Json(nullptr),
                       .window = WindowHandle(read->window),
                       .webview_label = read->window->label,
                       .origin = std::move(read->origin),
                       .grants = std::move(read->grants),
                       .reply = ReplySlot(read->state),
                       .app = read->app->handle()};
  if (read->target.bytes) {
    call.payload = BytesPayload(read->body.begin(), read->body.end());
  } else {
    auto args = parse_ipc_arguments(call.command, read->body);
    if (!args) {
      call.reply.reject(std::move(args.error()));
      return;
    }
    call.payload = std::move(*args);
  }
  route(*read->app, std::move(call));
}

void read_body(std::unique_ptr<BodyRead> read);

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  glib::ErrorPtr error;
  glib::BytesPtr chunk(
      g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, glib::out(error)));
  if (!chunk) {
    return fail(read->state,
                "invalid request: the body could not be read: " + std::string(error->message));
  }
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
  if (size == 0) return dispatch(std::move(read));
  if (read->body.size() + size > kMaxBody) {
    return fail(read->state, kTooLarge);
  }
  read->body.append(bytes, size);
  read_body(std::move(read));
}

// Takes what the stream holds without waiting; the engine usually hands the whole body over
// in memory, and then no trip through the main loop is needed.
enum class Drained { End, WouldBlock, Failed, TooLarge };
Drained drain_available(BodyRead& read) {
  auto* pollable = G_IS_POLLABLE_INPUT_STREAM(read.stream.get())
                       ? G_POLLABLE_INPUT_STREAM(read.stream.get())
                       : nullptr;
  if (!pollable || !g_pollable_input_stream_can_poll(pollable)) return Drained::WouldBlock;
  char buffer[65536];
  while (true) {
    glib::ErrorPtr error;
    gssize n = g_pollable_input_stream_read_nonblocking(pollable, buffer, sizeof buffer, nullptr,
                                                        glib::out(error));
    if (n == 0) return Drained::End;
    if (n < 0) {
      return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) ? Drained::WouldBlock
                                                                              : Drained::Failed;
    }
    if (read.body.size() + n > kMaxBody) return Drained::TooLarge;
    read.body.append(buffer, n);
  }
}

void read_body(std::unique_ptr<BodyRead> read) {
  switch (drain_available(*read)) {
    case Drained::End:
      return dispatch(std::move(read));
    case Drained::Failed:
      return fail(read->state, "invalid request: the body could not be read");
    case Drained::TooLarge:
      return fail(read->state, kTooLarge);
    case Drained::WouldBlock:
      break;
  }
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, kReadChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  read.release());
}

void on_ipc_request(WebKitURISchemeRequest* request, const std::shared_ptr<AppHandle::Impl>& app) {
  auto state = std::make_shared<ReplyState>();
  state->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  SoupMessageHeaders* headers =
      webkit_uri_scheme_request_get_http_headers(request);  // transfer none
  const char* origin_header = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  state->origin = origin_header ? origin_header : "";
  if (!app) return fail(state, "the application is gone");

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    return fail(state, "invalid request: page commands are sent with POST");
  }
  auto target = parse_ipc_target(webkit_uri_scheme_request_get_uri(request));
  if (!target) return fail(state, target.error());

  auto window = window_of(webkit_uri_scheme_request_get_web_view(request));
  auto origin = call_origin(state->origin);
  if (!window || !origin) return fail(state, not_allowed(target->command));
  auto grants =
      admit_command(app->context.authority, target->command, window->label, window->label, *origin);
  if (!grants) return fail(state, not_allowed(target->command));

  std::erase_if(window->pending, [](const std::weak_ptr<ReplyState>& w) {
    auto s = w.lock();
    return !s || !s->request;
  });
  window->pending.push_back(state);

  auto read = std::make_unique<BodyRead>();
  read->app = app;
  read->state = state;
  read->window = window;
  read->origin = std::move(*origin);
  read->grants = std::move(*grants);
  read->target = std::move(*target);
  // The engine resolves blob and file parts of a body with a registry that this process does
  // not have, and crashes doing so; only text bodies, as the page API sends them, are read.
  const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
  if (!type || g_ascii_strncasecmp(type, "text/plain", 10) != 0) {
    return fail(state, "invalid request: the body of " + read->target.command +
                           " must be sent as text/plain");
  }
  read->stream.reset(webkit_uri_scheme_request_get_http_body(request));
  if (!read->stream) return dispatch(std::move(read));
  read_body(std::move(read));
}

}  // namespace

// Secure, or calls from https pages are blocked as mixed content; CORS-enabled, so that pages
// of any origin may read the reply that is meant for them.
void register_ipc_scheme(AppHandle::Impl& app) {
  register_app_scheme(app, kIpcScheme, on_ipc_request, CorsEnabled::Yes);
}

}  // namespace webshell
