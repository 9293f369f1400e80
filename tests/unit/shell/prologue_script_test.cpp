// The prologue as a script engine reads it: every text comes back exactly, in strict code.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "prologue.h"

namespace {

// The code points of `text` as the page should see them, in hexadecimal.
std::string code_points(std::string_view text) {
  std::string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, end - p);
    size_t length = 1;
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      c = 0xFFFD;
    } else if (c != 0) {
      length = static_cast<size_t>(g_utf8_next_char(p) - p);
    }
    p += length;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s%x", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += hex;
  }
  return out;
}

// Runs the prologues in node and gives what each left in the two page globals.
std::string run_in_node(const std::string& body) {
  std::string script =
      "'use strict';\n"
      "const show = s => [...s].map(c => c.codePointAt(0).toString(16)).join(' ');\n" +
      body;
  const char* argv[] = {NODE_EXECUTABLE, "-e", script.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                          nullptr, &out, &err, &status, &error);
  std::unique_ptr<gchar, decltype(&g_free)> out_owned(out, g_free), err_owned(err, g_free);
  std::unique_ptr<GError, decltype(&g_error_free)> error_owned(error, g_error_free);
  EXPECT_TRUE(ran) << (error ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (err ? err : "");
  return out ? out : "";
}

}  // namespace

TEST(PrologueScript, ThePageReadsBackEveryTextExactly) {
  std::vector<std::string> texts = {
      "https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14",
      "quote \" backslash \\ end\\",
      "tab\t cr\r lf\n",
      std::string("nul\0"
                  "1 nul\0 end\0",
                  15),
      "\u2028\u2029\ufeff\u200b",
      "آتلاسوری é 😀",
      "\xff\xc3",  // not UTF-8
      "${x}`'</script>",
  };
  std::string controls;
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  controls += "\x7f\u0085\u009f";
  texts.push_back(controls);

  std::string body, want;
  for (const std::string& text : texts) {
    body += "{ const window = {};\n" + virel::shell::page_prologue(text, text, "") +
            "console.log(show(window.__VL_PANEL_URL));\n"
            "console.log(show(window.__VL_BOOT_LANG)); }\n";
    want += code_points(text) + "\n" + code_points(text) + "\n";
  }
  EXPECT_EQ(run_in_node(body), want);
}
