/*
 * Checks the way from raw pixels, encoded bytes or a file to an RGBA image, and from there to a
 * GdkPixbuf. Good input comes from `pattern`, sent through gdk-pixbuf's own encoder by `encode`;
 * bad input is cut short, or built by hand with `png_header`, which claims a size without having
 * the pixels. Errors are compared as text, so a change of wording in the image code has to be made
 * here as well.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib_owners.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "image_data.h"
#include "temp_dir.h"

namespace webshell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes `bytes` to the file `name` in `dir` and gives its path.
std::string write_bytes(const virel::test_support::TempDir& dir, const std::string& name,
                        const Bytes& bytes) {
  std::string path = dir.str() + "/" + name;
  // The temporary stream is closed at the end of this statement, so the file is complete when its
  // path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// Pixels that differ in every channel, alpha included.
Bytes pattern(int width, int height) {
  Bytes rgba(std::size_t(width) * height * 4);
  // 37 is odd, so the byte values repeat only after 256 steps. The first pixel is 11, 48, 85, 122;
  // a swapped channel or a shifted row shows up as a difference.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 37 + 11);
  return rgba;
}

// The image encoded by gdk-pixbuf, as another program would have written it.
Bytes encode(const Bytes& rgba, int width, int height, bool alpha, const char* type) {
  glib::Ptr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  guint8* px = gdk_pixbuf_get_pixels(pixbuf.get());
  // Rows in a pixbuf may be padded, so they are addressed by stride: 5 opaque pixels fill 15
  // bytes, and the next row starts later than that. The source has four bytes per pixel even when
  // alpha is left out, hence the separate index below.
  int stride = gdk_pixbuf_get_rowstride(pixbuf.get()), channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        px[y * stride + x * channels + c] = rgba[(std::size_t(y) * width + x) * 4 + c];
      }
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  // EXPECT and not ASSERT, which can't be used in a function that returns a value. If saving
  // fails, the buffer stays empty and so does the result.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, type, nullptr, nullptr));
  Bytes out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

// The checksum that ends a PNG chunk, computed bit by bit from the low end. `0 - (crc & 1)` is all
// ones when the low bit is set and 0 otherwise, so the constant is mixed in only for a set bit.
// Bytes before `from` are left out.
std::uint32_t crc32(const Bytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// PNG stores its numbers with the high byte first: 13 becomes 0, 0, 0, 13.
void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// A PNG that claims width x height pixels: its header and the start of its pixel data.
Bytes png_header(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length counts the data alone: two sizes of 4 bytes and the 5 bytes after them, which say 8
  // bits per sample, RGB, and the standard compression, filter and no interlacing.
  put32(png, 13);
  std::size_t chunk = png.size();
  for (char c : std::string("IHDR")) png.push_back(c);
  put32(png, width);
  put32(png, height);
  for (std::uint8_t b : {8, 2, 0, 0, 0}) png.push_back(b);
  // The checksum covers the chunk's type and data but not its length, which is why `chunk` was
  // noted after the length. With a wrong one the header itself would be broken, and the tests
  // would not reach the size check.
  Bytes ihdr(png.begin() + chunk, png.end());
  put32(png, crc32(ihdr, 0));
  put32(png, 16);
  for (char c : std::string("IDAT")) png.push_back(c);
  // Sixteen zero bytes are no valid compressed data and no checksum follows, so a decoder that
  // accepts the header has to fail here.
  png.resize(png.size() + 16, 0);
  return png;
}

// The limit of 16777216 pixels is 4096 x 4096, so 4097 x 4096 is one column too many. That row's 4
// bytes do not fit its size either, yet the error speaks of the size, which is thus checked first.
// A side of 0 is refused although 0 bytes would match it.
TEST(ImageFromRgba, TheByteCountMustMatchTheSize) {
  struct Case {
    std::size_t bytes;
    std::uint64_t width, height;
    const char* error;  // nullptr: accepted
  };
  for (auto c : std::initializer_list<Case>{
           {4, 1, 1, nullptr},
           {24, 3, 2, nullptr},
           {3, 1, 1, "the image has 3 bytes, but 1 x 1 RGBA pixels need 4"},
           {28, 3, 2, "the image has 28 bytes, but 3 x 2 RGBA pixels need 24"},
           {0, 0, 5, "an image needs a width and a height of at least 1"},
           {0, 5, 0, "an image needs a width and a height of at least 1"},
           {4, 4097, 4096, "the image is too large: 4097 x 4096 pixels (at most 16777216)"},
           // Their product wraps around 64 bits to 0.
           {0, std::uint64_t{1} << 32, std::uint64_t{1} << 32,
            "the image is too large: 4294967296 x 4294967296 pixels (at most 16777216)"},
       }) {
    // The parentheses matter: this is `c.bytes` copies of 7, while braces would make a list of two
    // bytes.
    auto image = image_from_rgba(Bytes(c.bytes, 7), c.width, c.height);
    if (!c.error) {
      ASSERT_TRUE(image) << image.error();
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->rgba.size(), c.bytes);
    } else {
      ASSERT_FALSE(image) << c.width << " x " << c.height;
      EXPECT_EQ(image.error(), c.error);
    }
  }
}

TEST(DecodeImage, PngKeepsEveryPixelAndJpegComesClose) {
  struct Case {
    int width, height;
    bool alpha;
    const char* type;
  };
  for (auto c : std::initializer_list<Case>{
           {1, 1, true, "png"},
           {7, 3, true, "png"},   // rows that are no multiple of four bytes
           {5, 4, false, "png"},  // opaque: alpha comes out 255
           {16, 16, false, "jpeg"},
       }) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    Bytes rgba = pattern(c.width, c.height);
    if (std::string(c.type) == "jpeg") {
      // JPEG is lossy and would blur the strongly varying pattern, so every pixel becomes 200, 60,
      // 60, and a difference of up to 6 is let through below.
      for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 0 ? 200 : 60;  // flat
    }
    auto image = decode_image(encode(rgba, c.width, c.height, c.alpha, c.type));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, std::uint32_t(c.width));
    ASSERT_EQ(image->height, std::uint32_t(c.height));
    ASSERT_EQ(image->rgba.size(), rgba.size());
    int tolerance = std::string(c.type) == "jpeg" ? 6 : 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      // The encoder never stored the fourth byte of an opaque image, so the pattern's value is not
      // expected back.
      int want = i % 4 == 3 && !c.alpha ? 255 : rgba[i];
      ASSERT_LE(std::abs(int(image->rgba[i]) - want), tolerance) << "byte " << i;
    }
  }
}

TEST(DecodeImage, RefusesOtherFormatsBrokenDataAndHugeSizes) {
  struct Case {
    Bytes bytes;
    const char* error_start;
  };
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  Bytes bmp = encode(pattern(2, 2), 2, 2, false, "bmp");
  Bytes png = encode(pattern(4, 4), 4, 4, true, "png");
  // The first half keeps the signature and the header, so the data is recognised as PNG and fails
  // only while decoding.
  Bytes cut_png(png.begin(), png.begin() + png.size() / 2);
  // The three JPEG bytes are just enough to be recognised. 1000000 x 17 makes 17000000 pixels,
  // which shows that the limit is on the area and not on one side.
  for (const auto& c : std::initializer_list<Case>{
           {{}, "the bytes are not a PNG or JPEG image"},
           {gif, "the bytes are not a PNG or JPEG image"},
           {bmp, "the bytes are not a PNG or JPEG image"},
           {{0xff, 0xd8, 0xff}, "the JPEG image does not decode: "},
           {cut_png, "the PNG image does not decode: "},
           {png_header(20000, 20000),
            "the image is too large: 20000 x 20000 pixels (at most 16777216)"},
           {png_header(1000000, 17), "the image is too large: 1000000 x 17"},
       }) {
    auto image = decode_image(c.bytes);
    ASSERT_FALSE(image) << c.error_start;
    EXPECT_TRUE(image.error().starts_with(c.error_start)) << image.error();
  }
  // At the limit the header is accepted; the missing pixels are the only fault.
  auto at_limit = decode_image(png_header(4096, 4096));
  ASSERT_FALSE(at_limit);
  EXPECT_TRUE(at_limit.error().starts_with("the PNG image does not decode")) << at_limit.error();
}

TEST(ReadImageFile, DecodesRegularFilesAndNamesEveryProblem) {
  virel::test_support::TempDir dir;
  std::string good = write_bytes(dir, "good.png", encode(pattern(3, 2), 3, 2, true, "png"));
  std::string text = write_bytes(dir, "notes.txt", Bytes{'h', 'i', '\n'});
  std::string fifo = dir.str() + "/pipe.png";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here: a reader
  // that opened it that way would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string big = dir.str() + "/big.png";
  { std::ofstream(big, std::ios::binary).write("\x89PNG", 4); }
  // One byte over the limit: 64 << 20 is 67108864. The file is extended without writing its
  // content.
  std::filesystem::resize_file(big, (std::uintmax_t{64} << 20) + 1);

  auto image = read_image_file(good);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->rgba, pattern(3, 2));

  // `path` is a std::string because one row has a NUL inside; the explicit length of 8 keeps the
  // `b` behind it, and the expected message repeats the path in full.
  struct Case {
    std::string path;
    std::string problem;
  };
  for (const auto& c : std::initializer_list<Case>{
           {dir.str() + "/missing.png", "No such file or directory (os error 2)"},
           {dir.str() + "/good.png/x", "Not a directory (os error 20)"},
           {dir.str(), "it is a directory"},
           {fifo, "it is not a regular file"},  // and it does not wait for a writer
           {"/dev/zero", "it is not a regular file"},
           {big, "it is larger than 64 MiB"},
           {text, "the bytes are not a PNG or JPEG image"},
           {"good.png", "the path is not absolute"},
           {"", "the path is not absolute"},
           {std::string("/tmp/a\0b", 8), "the path holds a NUL character"},
       }) {
    auto read = read_image_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error(), "image file `" + c.path + "`: " + c.problem);
  }
}

TEST(PixbufOf, GivesThePixelsBack) {
  auto image = image_from_rgba(pattern(3, 5), 3, 5);
  ASSERT_TRUE(image);
  glib::Ptr<GdkPixbuf> pixbuf(pixbuf_of(*image));
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 5);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  const guint8* px = gdk_pixbuf_read_pixels(pixbuf.get());
  int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < 5; ++y) {
    // 12 bytes are one row of 3 RGBA pixels. Rows are compared one at a time, as the pixbuf's may
    // have padding between them.
    EXPECT_EQ(Bytes(px + y * stride, px + y * stride + 12),
              Bytes(image->rgba.begin() + y * 12, image->rgba.begin() + y * 12 + 12));
  }
}

}  // namespace
}  // namespace webshell
