/*
 * Wraps byte arrays linked into the program as the page asset and the window icon. Each array
 * travels with its own size, and the icon's 32 by 32 must agree with its pixel data.
 */
#include <manifest/application_context.h>

#include <cstddef>
#include <cstdint>

namespace virel::manifest {

namespace data {
extern const std::uint8_t window_icon_rgba[];
extern const std::size_t window_icon_rgba_size;
extern const std::uint8_t index_html_br[];
extern const std::size_t index_html_br_size;
}  // namespace data

webshell::EmbeddedAssets embedded_assets() {
  return webshell::EmbeddedAssets(
      {{"/index.html", {data::index_html_br, data::index_html_br_size}}});
}

webshell::Icon default_window_icon() {
  return {{data::window_icon_rgba, data::window_icon_rgba_size}, 32, 32};
}

}  // namespace virel::manifest
