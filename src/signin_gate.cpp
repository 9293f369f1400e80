#include "signin_gate.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace virel::shell {

// Shared sign-in is on unless VIREL_SHARED_SIGNIN is "0", blanks around it allowed.
bool signin_gate_on() {
  const char* value = std::getenv("VIREL_SHARED_SIGNIN");
  if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return true;
  std::string text(value);
  return std::string_view(g_strstrip(text.data())) != "0";
}

void log_signin(std::string_view line) {
  std::fprintf(stderr, "[virel-signin] %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace virel::shell
