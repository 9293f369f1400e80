// Build-time tool: writes the RGBA pixels of a PNG, row by row from the top, 8 bits a channel.
// Usage: png_rgba INPUT.png WIDTH HEIGHT OUTPUT
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib_owners.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "png_rgba: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: png_rgba INPUT.png WIDTH HEIGHT OUTPUT");
  const int want_width = std::atoi(argv[2]);
  const int want_height = std::atoi(argv[3]);

  glib::ErrorPtr error;
  glib::Ptr<GdkPixbuf> loaded{gdk_pixbuf_new_from_file(argv[1], glib::out(error))};
  if (!loaded) return fail(std::string(argv[1]) + ": " + (error ? error->message : "unreadable"));
  // Pixels without alpha get an opaque one, so the output is always four channels.
  glib::Ptr<GdkPixbuf> pixbuf{gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0)};
  if (!pixbuf) return fail("cannot add an alpha channel");
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  if (width != want_width || height != want_height ||
      gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) {
    return fail(std::string(argv[1]) + " is " + std::to_string(width) + "x" +
                std::to_string(height) + ", not " + argv[2] + "x" + argv[3] + " at 8 bits");
  }

  std::unique_ptr<FILE, decltype(&std::fclose)> out(std::fopen(argv[4], "wb"), std::fclose);
  if (!out) return fail(std::string("cannot write ") + argv[4]);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(width) * 4;
    if (std::fwrite(pixels + static_cast<size_t>(y) * stride, 1, row, out.get()) != row) {
      return fail(std::string("cannot write ") + argv[4]);
    }
  }
  return 0;
}
