// The prologue as a script engine reads it: every text comes back exactly, in strict code.
#include <glib.h>
#include <glib_owners.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "startup/prologue.h"

namespace {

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
  glib::ErrorPtr error;
  bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                          nullptr, &out, &err, &status, glib::out(error));
  glib::CharPtr out_owned(out), err_owned(err);
  EXPECT_TRUE(ran) << (error ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (err ? err : "");
  return out ? out : "";
}

}  // namespace

TEST(PrologueScript, ThePageReadsBackEveryTextExactly) {
  struct Case {
    std::string text;
    const char* code_points;  // what the page holds, in hexadecimal
  };
  const std::vector<Case> cases = {
      {"https://a.test/?q=1&r", "68 74 74 70 73 3a 2f 2f 61 2e 74 65 73 74 2f 3f 71 3d 31 26 72"},
      {"\"\\x\\", "22 5c 78 5c"},
      {"\t\r\n", "9 d a"},
      {std::string("\0"
                   "1\0",
                   3),
       "0 31 0"},
      {"\x01\x1f\x7f\u0085\u009f", "1 1f 7f 85 9f"},
      {"\u2028\u2029\ufeff\u200b", "2028 2029 feff 200b"},
      {"آ é 😀", "622 20 e9 20 1f600"},
      {"a\xff\xc3", "61 fffd fffd"},  // not UTF-8
      {"${x}`'", "24 7b 78 7d 60 27"},
      {"", ""},
  };
  std::string body, want;
  for (const Case& c : cases) {
    body += "{ const window = {};\n" + virel::shell::page_prologue(c.text, c.text, "") +
            "console.log(show(window.__VL_PANEL_URL));\n"
            "console.log(show(window.__VL_BOOT_LANG)); }\n";
    want += std::string(c.code_points) + "\n" + c.code_points + "\n";
  }
  EXPECT_EQ(run_in_node(body), want);
}
