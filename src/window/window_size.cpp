#include "window/window_size.h"

#include <algorithm>
#include <cmath>

namespace virel::shell {

namespace {
double clamp_side(std::optional<double> wanted, double fallback, double low, double high) {
  double side = wanted.value_or(fallback);
  // JSON numbers are finite; NaN from elsewhere would slip through std::clamp, so it is the
  // smallest size.
  if (std::isnan(side)) return low;
  return std::clamp(side, low, high);
}
}  // namespace

WindowSize clamped_window_size(std::optional<double> width, std::optional<double> height,
                               const WindowSizeLimits& limits) {
  return {clamp_side(width, 1280, limits.min_width, limits.max_width),
          clamp_side(height, 800, limits.min_height, limits.max_height)};
}

}  // namespace virel::shell
