/*
 * Checks the application context made from the embedded assets: names and version, configuration
 * values, the default window icon and the embedded front end. The tests share one context, built
 * on first use, and only read it. For the icon, gdk-pixbuf decodes the PNG named by ICON_32_PNG
 * and its pixels are compared with the embedded ones, so a changed image with stale embedded
 * pixels fails.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib_owners.h>
#include <gtest/gtest.h>
#include <manifest/application_context.h>
#include <manifest/identity.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

const webshell::ApplicationContext& context() {
  static const webshell::ApplicationContext built =
      virel::manifest::application_context(virel::manifest::embedded_assets());
  return built;
}

}  // namespace

TEST(Identity, NamesVersionAndDescription) {
  const auto& config = context().config;
  EXPECT_EQ(config.product_name, "Virel-mapquill");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "virel.desktop.mapquill");

  const auto& package = context().package_info;
  EXPECT_EQ(package.name, "Virel-mapquill");
  EXPECT_EQ(package.version, (webshell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(package.version.to_string(), "1.0.0");
  EXPECT_EQ(package.authors, "Virel");
  EXPECT_EQ(package.underscore_name, "virel_mapquill");
  // The space after the last escape matters: a hex escape takes in every hex digit that follows
  // it.
  EXPECT_EQ(package.description, "Virel desktop standalone \xE2\x80\x94 mapquill");
  // The dash is U+2014, three bytes in UTF-8.
  EXPECT_EQ(package.description.substr(25, 3), "\xE2\x80\x94");
  // 25 bytes before the dash, 3 for the dash and 9 for the space and the last word make 37, though
  // there are only 35 characters.
  EXPECT_EQ(package.description.size(), 37u);
}

TEST(Identity, BundleAndApplicationSettings) {
  const auto& config = context().config;
  EXPECT_EQ(config.build.frontend_dist, "../dist-stub");
  EXPECT_FALSE(config.build.dev_url.has_value());
  // Either command being set makes the condition true, so this requires both to be absent.
  EXPECT_FALSE(config.build.before_dev_command || config.build.before_build_command);
  // Compared as a list, so the order of the icons counts as well as their names.
  EXPECT_EQ(config.bundle.icons,
            (std::vector<std::string>{"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                                      "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                                      "desktop-icons/icon.ico"}));
  EXPECT_EQ(config.bundle.macos_minimum_system_version, "10.13");
  EXPECT_EQ(config.bundle.ios_minimum_system_version, "14.0");
  EXPECT_EQ(config.bundle.rpm_release, "1");
  EXPECT_EQ(config.bundle.android_min_sdk_version, 24u);
  EXPECT_EQ(config.bundle.dmg_window_size.width, 660u);
  EXPECT_EQ(config.bundle.dmg_window_size.height, 400u);
  EXPECT_EQ(config.bundle.dmg_app_position.x, 180);
  EXPECT_EQ(config.bundle.dmg_app_position.y, 170);
  EXPECT_EQ(config.bundle.dmg_applications_folder_position.x, 480);
  EXPECT_EQ(config.bundle.dmg_applications_folder_position.y, 170);
  EXPECT_FALSE(config.bundle.publisher || config.bundle.category);
  EXPECT_TRUE(config.bundle.resources.empty() && config.bundle.external_binaries.empty());

  EXPECT_TRUE(config.app.windows.empty());
  EXPECT_FALSE(config.app.csp || config.app.dev_csp);
  EXPECT_TRUE(config.app.with_global_api);
  EXPECT_FALSE(config.app.tray_icon);
  // Must stop on failure, since the next line reads element 0.
  ASSERT_EQ(context().page_api_scripts.size(), 1u);
  EXPECT_NE(context().page_api_scripts[0].find("__VIREL_SHELL__"), std::string::npos);
}

TEST(Identity, WindowIconIsThePixelsOfTheSmallestIcon) {
  const webshell::Icon icon = context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels of 4 bytes. The row comparisons below read exactly this many bytes, so a
  // shorter buffer has to stop the test.
  ASSERT_EQ(icon.rgba.size(), 4096u);

  glib::ErrorPtr error;
  glib::Ptr<GdkPixbuf> png(gdk_pixbuf_new_from_file(ICON_32_PNG, glib::out(error)));
  ASSERT_TRUE(png) << (error ? error->message : "");
  // Without an alpha channel a pixel would take 3 bytes and the 128-byte rows below would not line
  // up.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
  const guchar* pixels = gdk_pixbuf_read_pixels(png.get());
  // The decoded image may pad its rows, so its stride can exceed the 32 * 4 = 128 bytes of an
  // embedded row. Comparing row by row leaves the padding out.
  const int stride = gdk_pixbuf_get_rowstride(png.get());
  for (int y = 0; y < 32; ++y) {
    ASSERT_EQ(0, std::memcmp(icon.rgba.data() + y * 128, pixels + y * stride, 128)) << "row " << y;
  }
  // The corner is clear and the map's left panel is opaque teal: R, G, B, A in that order.
  EXPECT_EQ(icon.rgba[3], 0);
  // Row 16, column 6: pixel 518, which starts at byte 2072.
  const auto* panel = icon.rgba.data() + (16 * 32 + 6) * 4;
  // Held as int so that a failure prints numbers instead of characters.
  EXPECT_EQ((std::array<int, 4>{panel[0], panel[1], panel[2], panel[3]}),
            (std::array<int, 4>{38, 122, 112, 255}));
  // Borrowed from the program, not copied per context.
  EXPECT_EQ(icon.rgba.data(), virel::manifest::default_window_icon().rgba.data());
}

TEST(Identity, EmbeddedFrontendServesOnlyTheStubPage) {
  const auto& assets = context().assets;
  // The lines below dereference begin(), which needs at least one file.
  ASSERT_EQ(assets.files().size(), 1u);
  EXPECT_EQ(assets.files().begin()->first, "/index.html");
  EXPECT_TRUE(assets.global_hashes.empty());
  EXPECT_TRUE(assets.page_hashes.empty());

  auto page = assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->starts_with("<!doctype html>"));
  // Stored compressed: the stored bytes are not the page.
  EXPECT_LT(assets.files().begin()->second.size(), page->size());

  // Lookup takes the exact key only: no index page for "/", no added leading slash, no change of
  // letter case, no trimmed trailing slash.
  for (const char* path :
       {"/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/other.html", ""}) {
    EXPECT_FALSE(assets.get(path).has_value()) << path;
  }
}
