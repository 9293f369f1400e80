/*
 * Builds the platform address that opens a web session from a ticket, and reduces an arbitrary
 * address to a path that can serve as its next target. The two steps are separate: session_url
 * encodes the path it is given but does not reduce it.
 */
#include "virel/signin/session_url.h"

#include "lib/text.h"
#include "virel/signin/platform_origin.h"

namespace virel::signin {

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Works on bytes, not characters: a space becomes %20, a slash %2F, and é, stored as C3 A9,
    // becomes %C3%A9.
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::string session_url(std::string_view ticket, std::string_view next) {
  return std::string(kPlatformOrigin) + "/api/sso/session?ticket=" + percent_encode(ticket) +
         "&next=" + percent_encode(next);
}

std::string safe_next_path(std::string_view address) {
  std::string_view text = trim_white_space(address);
  if (const auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    text.remove_prefix(scheme_end + 3);
  }
  std::string path;
  const auto start = text.find_first_of("/?#");
  if (start == std::string_view::npos) {
    path = "/";
  } else if (text[start] == '/') {
    path = text.substr(start);
  } else {
    path = "/" + std::string(text.substr(start));
  }
  // "//host" would leave the platform origin.
  std::size_t drop = 0;
  while (path.size() - drop > 1 && path.compare(drop, 2, "//") == 0) ++drop;
  // One slash is left at the front: "///a" drops two and gives "/a", and "//" gives "/".
  return path.substr(drop);
}

}  // namespace virel::signin
