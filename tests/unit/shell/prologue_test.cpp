/*
 * Checks the script text that is placed ahead of a page's own scripts. The first test covers how
 * one string is written as a script literal, the second the full prologue with its two assignments
 * followed by the given scripts.
 */
#include "startup/prologue.h"

#include <gtest/gtest.h>

#include <string>

using virel::shell::js_string_literal;
using virel::shell::page_prologue;

TEST(StringLiteral, EscapesWhatAScriptCannotHoldVerbatim) {
  struct Case {
    std::string text;
    std::string want;
  };
  // Texts with a NUL carry an explicit length, or they would end there. "\0" and "1" are separate
  // pieces because C++ would read "\01" as one octal escape.
  for (const auto& c : std::initializer_list<Case>{
           {"", R"("")"},
           {"https://app.virel.test/app/mapquill?a=1&b=2",
            R"("https://app.virel.test/app/mapquill?a=1&b=2")"},
           {"say \"hi\"", R"("say \"hi\"")"},
           {"a\\b", R"("a\\b")"},
           {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
           {std::string("a\0b", 3), R"("a\0b")"},
           // "\0" before a digit would be read as an octal escape.
           {std::string("\0"
                        "1",
                        2),
            R"("\u{0}1")"},
           {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
           {"\u0085\u200b", R"("\u{85}\u{200b}")"},  // C1 control, format character
           {"آتلاسوری é ✓ 😀", R"("آتلاسوری é ✓ 😀")"},
           {"</script>'", R"("</script>'")"},
           {"\xff", "\"\uFFFD\""},  // not UTF-8: the replacement character
       }) {
    EXPECT_EQ(js_string_literal(c.text), c.want) << testing::PrintToString(c.text);
  }
}

TEST(Prologue, SetsThePanelAddressAndBootLanguageBeforeThePageScripts) {
  EXPECT_EQ(
      page_prologue("https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14", "fa",
                    "/*bridge*/\n/*guard*/\n"),
      "window.__VL_PANEL_URL=\"https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14\";\n"
      "window.__VL_BOOT_LANG=\"fa\";\n"
      "/*bridge*/\n/*guard*/\n");
  // A quote in the address must be escaped, or it would end the literal early. An empty language
  // is still assigned, as "".
  EXPECT_EQ(page_prologue("https://app.virel.test/\"x", "", ""),
            "window.__VL_PANEL_URL=\"https://app.virel.test/\\\"x\";\n"
            "window.__VL_BOOT_LANG=\"\";\n");
}
