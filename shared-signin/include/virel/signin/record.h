#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace virel::signin {

// The one sign-in record that every shell of the desktop user shares.
struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

// Wall-clock milliseconds since the Unix epoch; 0 for a clock set before it.
std::int64_t now_ms();

// True when every byte is in the refresh-token alphabet (an empty text passes).
bool token_alphabet_ok(std::string_view token);

// A record made now, or none when the user id or the token fails its tests.
std::optional<SharedRecord> new_shared_record(std::string user_id, std::string refresh_token);

// Compact JSON with the members in the order v, user_id, refresh_token, updated_at.
std::string shared_record_to_json(const SharedRecord& record);

// The record held by a stored text, or none when the text is unusable or the record invalid.
std::optional<SharedRecord> shared_record_from_json(std::string_view text);

}  // namespace virel::signin
