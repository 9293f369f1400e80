#pragma once
// What the locale decides: the window title and the page's boot language.
#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

// The locale variables as text; unset or not UTF-8 is none.
struct LocaleVariables {
  std::optional<std::string> language;  // LANGUAGE
  std::optional<std::string> lc_all;
  std::optional<std::string> lc_messages;
  std::optional<std::string> lang;
};

LocaleVariables read_locale_variables();

inline constexpr std::string_view kTitlePersian = "آتلاسوری";
inline constexpr std::string_view kTitleLatin = "Atlasorie";

bool is_persian_locale(std::string_view text);

std::string title_for_locale(const LocaleVariables& vars);
std::string window_title_for_locale();

// Two bytes ("fa", "de"), or empty when no locale variable names a two-letter language.
std::string boot_language(const LocaleVariables& vars);

}  // namespace virel::shell
