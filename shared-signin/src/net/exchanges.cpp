/*
 * Carries out the sign-in calls to the platform: getting a ticket, redeeming it for a session,
 * refreshing tokens and logging out. The calls that need an answer build a JSON body, post it, and
 * have the reply sorted into parsed JSON or one of three failures; then they pick out the string
 * fields they need and copy them into the result. Logging out skips the reply handling altogether.
 * Nothing here retries, so what to do after a failure is up to the caller.
 */
#include "virel/signin/exchanges.h"

#include <optional>

namespace virel::signin {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Counted in bytes; a shorter ticket is treated as a malformed reply.
constexpr std::size_t kTicketMin = 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Compact JSON; none when a text is not valid UTF-8 and so cannot be sent as JSON.
std::optional<std::string> compact(const ordered_json& body) {
  try {
    // dump throws on invalid UTF-8 under its default error handling, and the catch turns that into
    // an empty result.
    return body.dump();
  } catch (...) {
    return std::nullopt;
  }
}

std::expected<json, NetFailure> exchange(HttpClient& client, std::string_view path,
                                         const ordered_json& body,
                                         std::optional<std::string_view> bearer = std::nullopt) {
  const auto text = compact(body);
  // Nothing was sent in this case, yet callers see the same failure as for a platform that did not
  // answer.
  if (!text) return std::unexpected(NetFailure::Unreachable);
  return read_json_reply(client.post_json(path, *text, bearer));
}

// The pointer refers into the given JSON value, so callers copy the string while the reply is
// still alive. A missing key, another type or a non-object all give null.
const std::string* string_field(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::expected<json, NetFailure> read_json_reply(const SendOutcome& outcome) {
  if (!outcome.status) return std::unexpected(NetFailure::Unreachable);
  const long status = *outcome.status;
  // The status is judged before the body, so a 401 whose body was cut off still counts as
  // Rejected, while a 404 or 500 is Unreachable.
  if (status == 401 || status == 403) return std::unexpected(NetFailure::Rejected);
  if (status < 200 || status > 299) return std::unexpected(NetFailure::Unreachable);
  if (!outcome.body_complete) return std::unexpected(NetFailure::Malformed);
  // The parser skips a leading byte-order mark, which is no part of a JSON text.
  if (outcome.body.starts_with(kByteOrderMark)) return std::unexpected(NetFailure::Malformed);
  try {
    // With exceptions turned off, bad syntax yields a discarded value instead of a throw.
    json value = json::parse(outcome.body, nullptr, false);
    if (value.is_discarded()) return std::unexpected(NetFailure::Malformed);
    return value;
  } catch (...) {
    return std::unexpected(NetFailure::Malformed);
  }
}

std::expected<std::string, NetFailure> request_ticket(HttpClient& client, std::string_view access) {
  const auto reply =
      exchange(client, "/api/sso/ticket", ordered_json{{"panel", "kova-desktop"}}, access);
  if (!reply) return std::unexpected(reply.error());
  const auto* ticket = string_field(*reply, "ticket");
  if (!ticket || ticket->size() < kTicketMin) return std::unexpected(NetFailure::Malformed);
  return *ticket;
}

std::expected<ClientSession, NetFailure> redeem_ticket(HttpClient& client,
                                                       std::string_view ticket) {
  const auto reply = exchange(client, "/api/sso/client-session", ordered_json{{"ticket", ticket}});
  if (!reply) return std::unexpected(reply.error());
  // For a reply that is not an object this is end(), which the next line tests before
  // dereferencing; string_field in turn copes with a user that is not an object.
  const auto user = reply->is_object() ? reply->find("user") : reply->end();
  const auto* id = user != reply->end() ? string_field(*user, "id") : nullptr;
  const auto* token = string_field(*reply, "token");
  const auto* refresh = string_field(*reply, "refreshToken");
  if (!id || id->empty() || !token || !refresh) return std::unexpected(NetFailure::Malformed);
  return ClientSession{*id, *token, *refresh};
}

std::expected<TokenPair, NetFailure> refresh_session(HttpClient& client,
                                                     std::string_view refresh_token) {
  const auto reply =
      exchange(client, "/api/auth/refresh", ordered_json{{"refreshToken", refresh_token}});
  if (!reply) return std::unexpected(reply.error());
  const auto* token = string_field(*reply, "token");
  const auto* refresh = string_field(*reply, "refreshToken");
  if (!token || !refresh) return std::unexpected(NetFailure::Malformed);
  return TokenPair{*token, *refresh};
}

void logout_everywhere(HttpClient& client, std::string_view refresh_token) {
  ordered_json body;
  body["everywhere"] = true;
  body["refreshToken"] = refresh_token;
  // Best effort: the outcome is dropped, and a token that cannot be written as JSON means no
  // request at all.
  if (const auto text = compact(body)) client.post_json("/api/auth/logout", *text);
}

}  // namespace virel::signin
