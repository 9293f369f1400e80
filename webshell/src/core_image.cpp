// The image plugin: images that pages make, kept in the application's resource table by id.
// Pixels are straight RGBA, 8 bits a channel, rows top to bottom; at most 16 Mi pixels.
// Only PNG and JPEG are decoded.
//
// | command    | arguments                                          | reply             |
// |------------|----------------------------------------------------|-------------------|
// | new        | rgba: [byte], width, height (whole numbers >= 1);  | id                |
// |            | rgba holds exactly width * height * 4 bytes        |                   |
// | from_bytes | bytes: [byte], a PNG or JPEG file's contents       | id                |
// | from_path  | path: absolute path of a PNG or JPEG file          | id                |
// | rgba       | rid: an image's id                                 | [byte]            |
// | size       | rid: an image's id                                 | {width, height}   |
//
// `from_path` reads regular files of at most 64 MiB only and answers nothing of the file but
// the id of its decoded image; its errors begin "image file `PATH`: " and say what is wrong.
#include "app_impl.h"
#include "command_table.h"
#include "core_plugin_tables.h"
#include "image_data.h"
#include "resource_args.h"

namespace webshell {

namespace {

CommandReply keep(const PageCommandCall& call, Result<ImageData> image) {
  if (!image) return std::unexpected(image.error());
  return Json(call.app.impl()->resources.add(std::make_shared<ImageResource>(std::move(*image))));
}

CommandReply new_image(const PageCommandCall& call) {
  auto rgba = require_bytes(call, "rgba");
  if (!rgba) return std::unexpected(rgba.error());
  auto width = require_count(call, "width");
  if (!width) return std::unexpected(width.error());
  auto height = require_count(call, "height");
  if (!height) return std::unexpected(height.error());
  return keep(call, image_from_rgba(std::move(*rgba), *width, *height));
}

CommandReply from_bytes(const PageCommandCall& call) {
  auto bytes = require_bytes(call, "bytes");
  if (!bytes) return std::unexpected(bytes.error());
  return keep(call, decode_image(*bytes));
}

CommandReply from_path(const PageCommandCall& call) {
  auto path = require_string(call, "path");
  if (!path) return std::unexpected(path.error());
  return keep(call, read_image_file(*path));
}

Result<std::shared_ptr<ImageResource>> image_arg(const PageCommandCall& call) {
  auto id = require_id(call, "rid");
  if (!id) return std::unexpected(id.error());
  return call.app.impl()->resources.get_as<ImageResource>(*id, "an image");
}

CommandReply rgba(const PageCommandCall& call) {
  auto image = image_arg(call);
  if (!image) return std::unexpected(image.error());
  return Json((*image)->data.rgba);
}

CommandReply size(const PageCommandCall& call) {
  auto image = image_arg(call);
  if (!image) return std::unexpected(image.error());
  return Json{{"width", (*image)->data.width}, {"height", (*image)->data.height}};
}

}  // namespace

namespace {
constexpr CoreCommand commands[] = {
    {"from_bytes", ByDefault::Yes, from_bytes},
    {"from_path", ByDefault::Yes, from_path},
    {"new", ByDefault::Yes, new_image},
    {"rgba", ByDefault::Yes, rgba},
    {"size", ByDefault::Yes, size},
};
static_assert(sorted_and_unique(commands));
}  // namespace

std::span<const CoreCommand> image_commands() { return commands; }

}  // namespace webshell
