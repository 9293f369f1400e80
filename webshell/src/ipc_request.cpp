/*
 * Splits a request address into a command name and a body kind, and turns a text body into JSON;
 * bad input comes back as an error text. The transport takes the target first and asks for
 * arguments only when the target is not marked as bytes. The command name goes into the second
 * step just to word its errors. No state is kept between the two.
 */
#include "ipc_request.h"

#include <glib_owners.h>

namespace webshell {

namespace {

// Deeper JSON is refused before it is parsed: the library writes and compares values by
// recursion, and a page could otherwise exhaust the main thread's stack.
constexpr int kMaxNesting = 512;

// One pass with a counter, no recursion. Brackets inside strings do not count, so "[[[" as a
// string value adds no depth; 512 open levels pass and the 513th returns true.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so \" does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<IpcTarget> parse_ipc_target(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos)
    return std::unexpected(std::string("invalid request: no command"));
  auto rest = uri.substr(scheme_end + 3);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::unexpected(std::string("invalid request: no command"));
  rest.remove_prefix(slash + 1);
  auto end = rest.find_first_of("?#");
  std::string_view encoded = rest.substr(0, end);
  // For "name?bytes#x", `end` is 4 and '#' is at 10, so the query is the 5 characters "bytes".
  // Without a '#' the count is oversized and substr cuts it to what is left.
  std::string_view query = end == std::string_view::npos || rest[end] != '?'
                               ? std::string_view{}
                               : rest.substr(end + 1, rest.find('#', end) - end - 1);
  if (encoded.empty()) return std::unexpected(std::string("invalid request: no command"));
  // Gives null for a malformed escape or for %00, so a decoded name is not cut short at an escaped
  // NUL.
  glib::CharPtr decoded(
      g_uri_unescape_segment(encoded.data(), encoded.data() + encoded.size(), nullptr));
  if (!decoded) {
    return std::unexpected(std::string("invalid request: the command name is not percent-encoded"));
  }
  return IpcTarget{decoded.get(), query == "bytes"};
}

Result<Json> parse_ipc_arguments(std::string_view command, std::string_view body) {
  if (nests_too_deep(body)) {
    return std::unexpected("invalid request: the body of " + std::string(command) +
                           " nests deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
  auto args = Json::parse(body, nullptr, false);
  if (args.is_discarded()) {
    return std::unexpected("invalid request: the body of " + std::string(command) + " is not JSON");
  }
  return args;
}

}  // namespace webshell
