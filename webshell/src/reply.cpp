// Reply slots and how a reply reaches the page: a JSON body, or an error text with status 400
// that the page-API script turns into a rejection with exactly that text.
#include <libsoup/soup.h>

#include "main_thread.h"
#include "reply_state.h"

namespace webshell {

void finish_request(ReplyState& state, const CommandReply& reply) {
  if (!state.request) return;
  glib::Ptr<WebKitURISchemeRequest> request = std::move(state.request);
  std::string body =
      reply ? reply->dump(-1, ' ', false, Json::error_handler_t::replace) : reply.error();
  gsize length = body.size();
  glib::BytesPtr bytes(g_bytes_new(body.data(), length));
  glib::Ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  glib::Ptr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), reply ? 200 : 400, nullptr);
  webkit_uri_scheme_response_set_content_type(
      response.get(), reply ? "application/json" : "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Without it the engine hides the reply from the calling page.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              state.origin.empty() ? "null" : state.origin.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
}

ReplySlot::ReplySlot(std::shared_ptr<State> state) : state_(std::move(state)) {}
ReplySlot::ReplySlot(ReplySlot&&) noexcept = default;
ReplySlot& ReplySlot::operator=(ReplySlot&& other) noexcept {
  if (this != &other) {
    if (state_) answer(std::unexpected(std::string(kDroppedText)));
    state_ = std::move(other.state_);
  }
  return *this;
}
ReplySlot::~ReplySlot() {
  if (state_) answer(std::unexpected(std::string(kDroppedText)));
}

void ReplySlot::answer(CommandReply reply) {
  if (!state_) return;
  std::shared_ptr<State> state = std::move(state_);
  if (state->answered.exchange(true)) return;
  if (is_main_thread()) {
    finish_request(*state, reply);
    return;
  }
  post_to_main_loop([state, reply = std::move(reply)] { finish_request(*state, reply); });
}

}  // namespace webshell
