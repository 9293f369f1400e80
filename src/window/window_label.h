#pragma once
// The label a further window gets from the page's wish.
#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

inline constexpr std::string_view kDefaultWindowLabel = "virel-game";
inline constexpr std::size_t kMaxWindowLabelLength = 48;

// Keeps ASCII letters, digits, '_' and '-' in their order, at most 48 of them; a label with
// nothing left, or none at all, is "virel-game".
std::string further_window_label(std::optional<std::string_view> wanted);

}  // namespace virel::shell
