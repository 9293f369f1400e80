// Image pixels: checked raw RGBA, and PNG or JPEG decoded through gdk-pixbuf.
#include "image_data.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib_owners.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace webshell {

namespace {

// Turns raw RGBA, encoded bytes or a file into ImageData, and ImageData back into a GdkPixbuf.
// read_image_file passes what it read to decode_image, which picks a decoder by signature and
// follows it through three signal handlers that share one SizeCheck. The same pixel limit binds
// raw and decoded images, and for decoded ones it is applied before the pixels are allocated.
// Failures come back as error texts, to which read_image_file adds the path.
std::string pixel_count_error(std::uint64_t width, std::uint64_t height) {
  return "the image is too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (at most " + std::to_string(kMaxImagePixels) + ")";
}

bool too_many_pixels(std::uint64_t width, std::uint64_t height) {
  // Each side is compared alone first, because the product can wrap: 2^32 x 2^32 is 0 in 64 bits
  // and would pass the last test.
  return width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels;
}

struct ImageFormat {
  const char* loader;  // gdk-pixbuf's name for its decoder
  const char* name;    // as error texts say it
};

// Told by the signature, never by what the page says the bytes are.
std::optional<ImageFormat> image_format(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length is tested first, so that shorter input is not read past its end.
  if (bytes.size() >= sizeof png && std::memcmp(bytes.data(), png, sizeof png) == 0) {
    return ImageFormat{"png", "PNG"};
  }
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
    return ImageFormat{"jpeg", "JPEG"};
  }
  return std::nullopt;
}

// Lives on decode_image's stack and reaches the handlers as their data pointer, so it must outlast
// the loader's write and close.
struct SizeCheck {
  int width = 0, height = 0;
  bool too_large = false;
  std::vector<bool> rows_written;  // a cut-short file leaves rows that nothing wrote
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->width = width, check->height = height;
  if (width <= 0 || height <= 0 ||
      too_many_pixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    // Only positive sizes count as too large; a zero or negative one is left to surface as a
    // decoding failure.
    check->too_large = width > 0 && height > 0;
    // A zero size makes the decoder stop before it allocates the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

void on_area_prepared(GdkPixbufLoader* loader, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);  // transfer none
  if (!pixbuf) return;
  // Fresh pixels are not cleared, and rows a short file never reaches must not show memory.
  gdk_pixbuf_fill(pixbuf, 0);
  // One entry per row, all unwritten until on_area_updated marks them.
  check->rows_written.assign(static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf)), false);
}

void on_area_updated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
  auto& rows = static_cast<SizeCheck*>(data)->rows_written;
  // The range is clamped to the image: with 10 rows, an update at y = 8 of height 4 marks rows 8
  // and 9.
  for (int row = std::max(y, 0); row < y + height && row < static_cast<int>(rows.size()); ++row) {
    rows[static_cast<std::size_t>(row)] = true;
  }
}

std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<ImageData> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                  std::uint64_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(std::string("an image needs a width and a height of at least 1"));
  }
  if (too_many_pixels(width, height)) return std::unexpected(pixel_count_error(width, height));
  // The buffer must match exactly, neither shorter nor longer: 2 x 3 pixels need 24 bytes.
  if (rgba.size() != width * height * 4) {
    return std::unexpected("the image has " + std::to_string(rgba.size()) + " bytes, but " +
                           std::to_string(width) + " x " + std::to_string(height) +
                           " RGBA pixels need " + std::to_string(width * height * 4));
  }
  return ImageData{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::move(rgba)};
}

Result<ImageData> decode_image(std::span<const std::uint8_t> encoded) {
  const auto format = image_format(encoded);
  if (!format) return std::unexpected(std::string("the bytes are not a PNG or JPEG image"));
  glib::ErrorPtr error;
  glib::Ptr<GdkPixbufLoader> loader(
      gdk_pixbuf_loader_new_with_type(format->loader, glib::out(error)));
  if (!loader) {
    return std::unexpected("no " + std::string(format->loader) + " decoder: " + error->message);
  }
  SizeCheck check;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &check);
  g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(on_area_prepared), &check);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(on_area_updated), &check);
  // The handlers run inside write and close. When the write fails, error already holds the reason,
  // so close is given no place to report another.
  bool written =
      gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), glib::out(error));
  // Closed in every case, so that the loader does not complain when it is freed.
  bool closed = written ? gdk_pixbuf_loader_close(loader.get(), glib::out(error))
                        : gdk_pixbuf_loader_close(loader.get(), nullptr);
  // Comes before the general failure, because stopping the decoder makes it fail too, and the size
  // is the more useful reason.
  if (check.too_large) return std::unexpected(pixel_count_error(check.width, check.height));
  if (!written || !closed) {
    return std::unexpected("the " + std::string(format->name) +
                           " image does not decode: " + (error ? error->message : "no pixels"));
  }
  // A decoder can accept a truncated file without an error, so a row still unmarked is what gives
  // it away. With no rows recorded this test passes, and the null check on the pixbuf below
  // decides.
  if (std::ranges::find(check.rows_written, false) != check.rows_written.end()) {
    return std::unexpected("the " + std::string(format->name) +
                           " image does not decode: it is cut short");
  }
  // The loader owns this pixbuf, so its pixels are copied out before the loader is freed on
  // return.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // transfer none
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    return std::unexpected(std::string("the image does not decode to 8-bit RGB pixels"));
  }
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  ImageData image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  std::uint8_t* out = image.rgba.data();
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, since they may be padded: 5 RGB pixels take 15 bytes, but the next
    // row can start at 16. The output has no padding.
    const guint8* row = pixels + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x, out += 4) {
      const guint8* p = row + std::size_t(x) * channels;
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
      // Pixels without an alpha channel become opaque.
      out[3] = channels == 4 ? p[3] : 0xff;
    }
  }
  return image;
}

Result<ImageData> read_image_file(const std::string& path) {
  auto named = [&path](std::string_view problem) {
    return std::unexpected("image file `" + path + "`: " + std::string(problem));
  };
  // c_str() would end at the NUL, and open would see a shorter path than the one given.
  if (path.find('\0') != std::string::npos) return named("the path holds a NUL character");
  if (!path.starts_with('/')) return named("the path is not absolute");
  // Not blocking: a FIFO or a device must not hold the main loop on open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return named(os_error(errno));
  // Closes the descriptor on every return below.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info;
  // Asks the open descriptor, not the path, so the checks hold for the very file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return named(os_error(errno));
  if (S_ISDIR(info.st_mode)) return named("it is a directory");
  if (!S_ISREG(info.st_mode)) return named("it is not a regular file");
  // Tested before the buffer is allocated, as its length comes from this size.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) {
    return named("it is larger than " + std::to_string(kMaxImageFileBytes >> 20) + " MiB");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return named(os_error(errno));
    if (n == 0) break;  // shrank while read
    have += static_cast<std::size_t>(n);
  }
  // Drops the tail that a shrunken file did not fill. An empty file arrives here with no bytes and
  // is refused by decode_image as neither PNG nor JPEG.
  bytes.resize(have);
  auto image = decode_image(bytes);
  if (!image) return named(image.error());
  return image;
}

// g_bytes_new copies the pixels and the pixbuf keeps its own reference to that copy, so the result
// may outlive the image. The caller owns the returned reference.
GdkPixbuf* pixbuf_of(const ImageData& image) {
  glib::BytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                   static_cast<int>(image.width), static_cast<int>(image.height),
                                   static_cast<int>(image.width * 4));
}

}  // namespace webshell
