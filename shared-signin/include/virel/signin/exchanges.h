#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "virel/signin/http_client.h"

namespace virel::signin {

enum class NetFailure { Rejected, Unreachable, Malformed };

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

struct TokenPair {
  std::string token;
  std::string refresh_token;
};

// Turns a page's access token into a one-time ticket.
std::expected<std::string, NetFailure> request_ticket(HttpClient& client, std::string_view access);

std::expected<ClientSession, NetFailure> redeem_ticket(HttpClient& client, std::string_view ticket);

// Gives a new access token and the next refresh token; the old one stops working.
std::expected<TokenPair, NetFailure> refresh_session(HttpClient& client,
                                                     std::string_view refresh_token);

// Ends every session of the token's user. The reply is not examined.
void logout_everywhere(HttpClient& client, std::string_view refresh_token);

// Classifies a reply: 401/403 Rejected, other non-2xx or no reply Unreachable, a 2xx body that
// is late or not JSON Malformed.
std::expected<nlohmann::json, NetFailure> read_json_reply(const SendOutcome& outcome);

}  // namespace virel::signin
