#include "startup/prologue.h"

#include <glib.h>

#include <cstdio>

namespace virel::shell {

namespace {

void append_utf8(std::string& out, gunichar c) {
  char buf[6];
  out.append(buf, static_cast<size_t>(g_unichar_to_utf8(c, buf)));
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string js_string_literal(std::string_view text) {
  std::string out = "\"";
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // GLib's decoder takes NUL for the end of the text, so it is read here.
    gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, end - p);
    size_t length = 1;
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      c = 0xFFFD;  // a byte that is not UTF-8 reads back as the replacement character
    } else if (c != 0) {
      length = static_cast<size_t>(g_utf8_next_char(p) - p);
    }
    p += length;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        // "\0" before a digit would read as an octal escape (a syntax error in strict code).
        out += (p < end && is_ascii_digit(*p)) ? "\\u{0}" : "\\0";
        break;
      default:
        if (g_unichar_isprint(c)) {
          append_utf8(out, c);
        } else {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
          out += escape;
        }
    }
  }
  out += '"';
  return out;
}

std::string page_prologue(std::string_view start_address, std::string_view boot_language,
                          std::string_view page_scripts) {
  std::string text = "window.__VL_PANEL_URL=";
  text += js_string_literal(start_address);
  text += ";\nwindow.__VL_BOOT_LANG=";
  text += js_string_literal(boot_language);
  text += ";\n";
  text += page_scripts;
  return text;
}

}  // namespace virel::shell
