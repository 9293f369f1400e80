#include "startup/shell_locale.h"

#include <glib.h>
#include <glib_owners.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace virel::shell {

namespace {

std::optional<std::string> read_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string(value);
}

// The White_Space property of Unicode.
bool is_unicode_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// `text` is valid UTF-8.
std::string_view trim_unicode_space(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && is_unicode_space(g_utf8_get_char(begin))) {
    begin = g_utf8_next_char(begin);
  }
  while (begin < end) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr) last = begin;
    if (!is_unicode_space(g_utf8_get_char(last))) break;
    end = last;
  }
  return {begin, static_cast<size_t>(end - begin)};
}

std::string_view before_first_of(std::string_view text, std::string_view stops) {
  return text.substr(0, text.find_first_of(stops));
}

}  // namespace

LocaleVariables read_locale_variables() {
  return {read_variable("LANGUAGE"), read_variable("LC_ALL"), read_variable("LC_MESSAGES"),
          read_variable("LANG")};
}

bool is_persian_locale(std::string_view text) {
  if (!g_utf8_validate(text.data(), text.size(), nullptr)) return false;
  std::string code(before_first_of(trim_unicode_space(text), "-.@_"));
  if (code.empty()) return false;
  for (char& c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view persian : {"fa", "fas", "per", "pes", "prs"}) {
    if (code == persian) return true;
  }
  return false;
}

std::string title_for_locale(const LocaleVariables& vars) {
  std::optional<std::string_view> locale;
  for (const auto* var : {&vars.lc_all, &vars.lc_messages, &vars.lang}) {
    if (!*var) continue;
    std::string_view trimmed = trim_unicode_space(**var);
    if (!trimmed.empty()) {
      locale = trimmed;
      break;
    }
  }
  if (!locale) return std::string(kTitleLatin);
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) {
    return std::string(kTitleLatin);
  }

  std::string_view tested = *locale;
  if (vars.language) {
    std::string_view list = trim_unicode_space(*vars.language);
    while (!list.empty()) {
      size_t colon = list.find(':');
      std::string_view piece = trim_unicode_space(list.substr(0, colon));
      if (!piece.empty()) {
        tested = piece;
        break;
      }
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  return std::string(is_persian_locale(tested) ? kTitlePersian : kTitleLatin);
}

std::string window_title_for_locale() { return title_for_locale(read_locale_variables()); }

std::string boot_language(const LocaleVariables& vars) {
  for (const auto* var : {&vars.lc_all, &vars.lc_messages, &vars.lang}) {
    if (!*var) continue;
    std::string_view code = before_first_of(**var, "_.-@");
    glib::CharPtr lower(g_utf8_strdown(code.data(), static_cast<gssize>(code.size())));
    std::string_view result(lower.get());
    if (result.size() == 2) return std::string(result);
  }
  return {};
}

}  // namespace virel::shell
