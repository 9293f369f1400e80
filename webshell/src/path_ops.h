#pragma once
// Path arithmetic of the path plugin: POSIX paths, worked out on the text alone; nothing here
// touches the file system.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace webshell::path {

bool is_absolute(std::string_view path);
// Without "." and empty segments, ".." folded into its parent, no trailing '/'; "" is ".".
std::string normalize(std::string_view path);
// The parts one after the other, normalized; "." when all are empty.
std::string join(std::span<const std::string> parts);
// From the last absolute part on, in front of which `cwd` stands when no part is absolute.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);
// The last segment; `ext` is cut off its end unless it is all of it.
std::string basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);
std::string dirname(std::string_view path);
// From the last '.' of the last segment on; "" when it has none or only a leading one.
std::string extname(std::string_view path);

// A directory of the user's by its name ("home", "cache", "app_data", ...); the app_ ones end
// in the application's identifier. None for an unknown name or one the desktop does not set.
std::optional<std::string> base_directory(std::string_view name, std::string_view identifier);

}  // namespace webshell::path
