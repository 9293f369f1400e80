#pragma once

#include <string>
#include <string_view>

namespace virel::signin {

// The platform's session address that signs a web view in with a one-time ticket.
std::string session_url(std::string_view ticket, std::string_view next);

// Keeps A-Z, a-z, 0-9, "-", ".", "_", "~"; every other byte becomes %XX.
std::string percent_encode(std::string_view text);

// Reduces any address to a path on the platform origin.
std::string safe_next_path(std::string_view address);

}  // namespace virel::signin
