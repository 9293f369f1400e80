#include "startup/start_address.h"

#include <glib.h>
#include <weburl/url.h>

#include "built_in_start_address.h"

namespace virel::shell {

std::string_view built_in_start_address() { return kBuiltInStartAddress; }

std::string choose_start_address(std::optional<std::string_view> argument) {
  std::string built_in(kBuiltInStartAddress);
  // Arguments that are not UTF-8 text are never taken: the address also goes into the page's
  // prologue as a string literal.
  if (!argument || !g_utf8_validate(argument->data(), argument->size(), nullptr)) return built_in;
  auto given = weburl::parse(*argument);
  auto own = weburl::parse(kBuiltInStartAddress);
  if (!given || !own) return built_in;
  auto given_host = given->host();
  if (given->scheme() == "https" && given_host && given_host == own->host()) {
    return std::string(*argument);
  }
  return built_in;
}

}  // namespace virel::shell
