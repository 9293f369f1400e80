#pragma once
// The sizes the window commands set, from what the page asks for.
#include <optional>

namespace virel::shell {

struct WindowSizeLimits {
  double min_width, max_width, min_height, max_height;
};

// For resizing a window and for opening a further one.
inline constexpr WindowSizeLimits kResizeLimits{320, 7680, 240, 4320};
inline constexpr WindowSizeLimits kFurtherWindowLimits{480, 7680, 360, 4320};

struct WindowSize {
  double width, height;
};

// 1280 by 800 for what is not given, then each side clamped to its limits.
WindowSize clamped_window_size(std::optional<double> width, std::optional<double> height,
                               const WindowSizeLimits& limits);

}  // namespace virel::shell
