#pragma once
// Images that pages make: straight RGBA pixels, 8 bits a channel, rows top to bottom, from
// raw pixels or decoded from PNG and JPEG. Only those two formats are decoded, whatever
// other loaders gdk-pixbuf has, so that a page cannot reach the rarer decoders.
#include <webshell/result.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "resource_table.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace webshell {

// At most 16 Mi pixels (64 MiB of RGBA), so that a small file cannot ask for a huge buffer.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 24;
// The largest image file read.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{64} << 20;

struct ImageData {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct ImageResource : Resource {
  explicit ImageResource(ImageData d) : data(std::move(d)) {}
  std::string_view kind_name() const override { return "an image"; }
  const ImageData data;  // images never change once made
};

// Checks that `rgba` holds exactly width * height pixels.
Result<ImageData> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint64_t width,
                                  std::uint64_t height);
// Decodes a PNG or JPEG file's bytes.
Result<ImageData> decode_image(std::span<const std::uint8_t> encoded);
// Reads and decodes a regular file at an absolute path; errors name the path.
Result<ImageData> read_image_file(const std::string& path);

// A new pixbuf of the image (transfer full).
GdkPixbuf* pixbuf_of(const ImageData& image);

}  // namespace webshell
