/*
 * Checks how the locale variables choose the window title and the boot language. Most tests fill a
 * LocaleVariables by hand; one sets the real environment and reads it back. The two results follow
 * different rules: the title honours the language list and stops at the first locale that is not
 * blank, while the boot language ignores the list and moves on past locales it cannot use.
 */
#include "startup/shell_locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scoped_env.h"

using virel::shell::boot_language;
using virel::shell::is_persian_locale;
using virel::shell::LocaleVariables;
using virel::shell::title_for_locale;

namespace {
constexpr const char* kPersian = "آتلاسوری";
constexpr const char* kLatin = "Atlasorie";
// Lets the tables write nullptr for an unset variable; a std::string may not be built from a null
// pointer.
std::optional<std::string> v(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}
}  // namespace

TEST(PersianLocale, NamesPersianByTheLanguageCode) {
  struct Case {
    const char* text;
    bool want;
  };
  // The language code is what stands before "_", "-" or "@", compared without regard to case after
  // trimming the ends. A blank inside is no separator, so "fa IR" does not count, and "far" fails
  // because the whole code must match.
  for (auto c : std::initializer_list<Case>{
           {"fa", true},
           {"fas", true},
           {"per", true},
           {"pes", true},
           {"prs", true},
           {"FA", true},
           {"Fa_IR", true},
           {"fa_IR.UTF-8", true},
           {"fa-IR", true},
           {"fa@latin", true},
           {"prs_AF", true},
           {"  fa_IR \t", true},
           {"\u00a0fa\u3000", true},  // Unicode blanks are trimmed too
           {"persian", false},
           {"far", false},
           {"f", false},
           {"", false},
           {"   ", false},
           {"en_US.UTF-8", false},
           {"_fa", false},
           {"fa IR", false},
       }) {
    EXPECT_EQ(is_persian_locale(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(WindowTitle, FollowsLocaleAndLanguageList) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* want;
  };
  // The first locale that is not blank decides: with none, or with C, the title is Latin whatever
  // the list says. Otherwise the first piece of LANGUAGE that is not blank takes over. ": fa :en"
  // skips the empty piece and trims " fa ", giving Persian, while " :en" reaches "en" and gives
  // Latin despite fa_IR. Bare POSIX stops the rule, but POSIX.UTF-8 does not.
  for (auto c : std::initializer_list<Case>{
           {nullptr, nullptr, nullptr, "fa_IR.UTF-8", kPersian},
           {nullptr, nullptr, nullptr, "FA", kPersian},
           {nullptr, nullptr, nullptr, "prs_AF", kPersian},
           {nullptr, nullptr, nullptr, "persian", kLatin},
           {"fa:en", nullptr, nullptr, "en_US.UTF-8", kPersian},
           {"en", nullptr, nullptr, "fa_IR.UTF-8", kLatin},
           // C and POSIX stop the rule before the language list is read.
           {"fa", nullptr, nullptr, "C.UTF-8", kLatin},
           {"fa", "C", nullptr, "fa_IR", kLatin},
           {"fa", nullptr, nullptr, "POSIX", kLatin},
           {"fa", nullptr, nullptr, "POSIX.UTF-8", kPersian},
           {"fa", nullptr, nullptr, " C ", kLatin},
           // Blank variables are skipped.
           {nullptr, "  ", "fa", nullptr, kPersian},
           {nullptr, "", nullptr, "fa_IR", kPersian},
           // LC_ALL before LC_MESSAGES before LANG.
           {nullptr, "en_US", "fa", "fa", kLatin},
           {nullptr, nullptr, "fa", "en_US", kPersian},
           // The language list: empty pieces and a blank list fall back to the locale.
           {"::", nullptr, nullptr, "fa_IR", kPersian},
           {" :en", nullptr, nullptr, "fa_IR", kLatin},
           {"  ", nullptr, nullptr, "fa_IR", kPersian},
           {": fa :en", nullptr, nullptr, "en_US", kPersian},
           // No locale at all: the language list alone does not count.
           {"fa", nullptr, nullptr, nullptr, kLatin},
           {nullptr, nullptr, nullptr, nullptr, kLatin},
       }) {
    // The values are matched by position, list first and LANG last; since v gives them all one
    // type, a swap would still compile.
    LocaleVariables vars{v(c.language), v(c.lc_all), v(c.lc_messages), v(c.lang)};
    EXPECT_EQ(title_for_locale(vars), c.want)
        << "LANGUAGE=" << (c.language ? c.language : "(unset)")
        << " LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)")
        << " LC_MESSAGES=" << (c.lc_messages ? c.lc_messages : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

TEST(WindowTitle, VariablesThatAreNotUtf8CountAsUnset) {
  virel::test_support::ScopedEnv env;
  // All four variables are set or unset here, so the caller's own locale cannot decide the
  // outcome. LC_ALL would normally win; once it is dropped as unreadable, LC_MESSAGES gives the
  // Persian title.
  env.set("LC_ALL", "\xff\xfe")
      .set("LC_MESSAGES", "fa_IR")
      .set("LANGUAGE", std::nullopt)
      .set("LANG", std::nullopt);
  auto vars = virel::shell::read_locale_variables();
  EXPECT_FALSE(vars.lc_all.has_value());
  EXPECT_EQ(virel::shell::window_title_for_locale(), kPersian);
}

TEST(BootLanguage, TakesTheFirstTwoLetterLanguageOfTheLocale) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* want;
  };
  // A locale whose code is not two bytes long is passed over rather than ending the search:
  // "fas_IR" has a three-byte code, so LANG's en_US gives "en". In the first row "C" is one byte,
  // so LANG gives "fa". The length is counted in bytes and nothing is trimmed.
  for (auto c : std::initializer_list<Case>{
           {nullptr, "C.UTF-8", "fa_IR.UTF-8", "fa"},
           {"de-AT@euro", nullptr, "fa_IR", "de"},
           {"fas_IR", nullptr, "en_US", "en"},
           {"fas_IR", nullptr, nullptr, ""},
           {nullptr, nullptr, nullptr, ""},
           {nullptr, nullptr, " en_US", ""},  // a leading blank makes three bytes
           {"", "POSIX", "FR_fr", "fr"},
           {"C", nullptr, nullptr, ""},
           {"EN", nullptr, nullptr, "en"},
           {"Ωμ", nullptr, nullptr, ""},  // lower-cased by Unicode, four bytes
           {"Ω", nullptr, nullptr, "ω"},  // two bytes after lower-casing
       }) {
    LocaleVariables vars{std::nullopt, v(c.lc_all), v(c.lc_messages), v(c.lang)};
    EXPECT_EQ(boot_language(vars), c.want)
        << "LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)")
        << " LC_MESSAGES=" << (c.lc_messages ? c.lc_messages : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

TEST(BootLanguage, IgnoresTheLanguageList) {
  // The same variables would give a Persian title, because there the list outranks LANG.
  LocaleVariables vars{v("fa"), std::nullopt, std::nullopt, v("en_US")};
  EXPECT_EQ(boot_language(vars), "en");
}
