// Accelerator texts to GDK key values and modifiers.
#include "accelerator.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webshell {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Command keys of other systems are Control here.
std::optional<GdkModifierType> modifier(const std::string& name) {
  static constexpr std::pair<std::string_view, GdkModifierType> names[] = {
      {"ctrl", GDK_CONTROL_MASK},      {"control", GDK_CONTROL_MASK},
      {"cmdorctrl", GDK_CONTROL_MASK}, {"commandorcontrol", GDK_CONTROL_MASK},
      {"cmd", GDK_CONTROL_MASK},       {"command", GDK_CONTROL_MASK},
      {"alt", GDK_MOD1_MASK},          {"option", GDK_MOD1_MASK},
      {"shift", GDK_SHIFT_MASK},       {"super", GDK_SUPER_MASK},
      {"meta", GDK_SUPER_MASK},
  };
  for (const auto& [n, mask] : names) {
    if (n == name) return mask;
  }
  return std::nullopt;
}

guint key_value(std::string_view written) {
  if (written.size() == 1) {
    return gdk_unicode_to_keyval(std::tolower(static_cast<unsigned char>(written[0])));
  }
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"enter", "Return"},        {"return", "Return"},  {"escape", "Escape"},
      {"esc", "Escape"},          {"tab", "Tab"},        {"space", "space"},
      {"backspace", "BackSpace"}, {"delete", "Delete"},  {"insert", "Insert"},
      {"home", "Home"},           {"end", "End"},        {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},  {"up", "Up"},          {"arrowup", "Up"},
      {"down", "Down"},           {"arrowdown", "Down"}, {"left", "Left"},
      {"arrowleft", "Left"},      {"right", "Right"},    {"arrowright", "Right"},
      {"plus", "plus"},           {"minus", "minus"},
  };
  std::string name = lower(written);
  for (const auto& [n, gdk_name] : names) {
    if (n == name) return gdk_keyval_from_name(std::string(gdk_name).c_str());
  }
  // F1 to F24.
  if (name.size() >= 2 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return GDK_KEY_F1 + (n - 1);
  }
  return 0;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto fail = [text](std::string_view why) {
    return std::unexpected("invalid accelerator `" + std::string(text) + "`: " + std::string(why));
  };
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    parts.push_back(trim(text.substr(start, plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Accelerator accel;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto mask = modifier(lower(parts[i]));
    if (!mask) return fail("unknown modifier `" + std::string(parts[i]) + "`");
    accel.mods = GdkModifierType(accel.mods | *mask);
  }
  if (parts.back().empty()) return fail("no key");
  accel.key = key_value(parts.back());
  if (accel.key == 0 || accel.key == GDK_KEY_VoidSymbol) {
    return fail("unknown key `" + std::string(parts.back()) + "`");
  }
  if (!gtk_accelerator_valid(accel.key, accel.mods)) return fail("GTK does not accept it");
  return accel;
}

}  // namespace webshell
