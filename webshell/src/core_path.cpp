// The path plugin: path arithmetic and the user's directories, as text. No command reads or
// writes a file.
//
// | command           | arguments                                  | reply                     |
// |-------------------|--------------------------------------------|---------------------------|
// | basename          | path: text; ext: text, optional            | text                      |
// | dirname           | path: text                                 | text                      |
// | extname           | path: text                                 | text, "" for none         |
// | is_absolute       | path: text                                 | boolean                   |
// | join              | paths: [text]                              | text                      |
// | normalize         | path: text                                 | text                      |
// | resolve           | paths: [text]                              | absolute text             |
// | resolve_directory | directory: text; path: text, optional      | absolute text             |
//
// `directory` names one of: home, temp, cache, config, data, local_data, runtime, font,
// desktop, document, download, audio, picture, public, template, video, app_config, app_data,
// app_local_data, app_cache, app_log. An unknown name, or one the desktop does not set, is
// answered "unknown base directory `NAME`"; `path` is joined under the directory.
#include <glib.h>
#include <glib_owners.h>

#include <array>
#include <vector>

#include "command_table.h"
#include "core_plugin_tables.h"
#include "path_ops.h"

namespace webshell {

namespace path {

// Purely lexical: only the first character counts, so "" is relative. `resolve` relies on that,
// because its result starts out empty.
bool is_absolute(std::string_view path) { return path.starts_with('/'); }

// Splits on '/' and keeps a stack of segments, so the disk is not consulted and a symlink before
// ".." is not followed. "/a/./b//../c" keeps a, then b, drops b at "..", keeps c and gives "/a/c".
// A trailing slash is lost.
std::string normalize(std::string_view path) {
  // Must be taken before the loop, which consumes `path` down to an empty view.
  bool absolute = is_absolute(path);
  // The views point into the caller's text, which has to stay alive until `out` is built.
  std::vector<std::string_view> kept;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Empty segments come from a leading, doubled or trailing slash.
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." already kept cannot be cancelled by another one: "../.." stays as it is, while
      // "a/../../b" becomes "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }  // above the root is the root
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // No separator before the first segment, since an absolute path already has its "/" in `out`.
    if (i) out += '/';
    out += kept[i];
  }
  // Reached only by a relative path with nothing left, such as "" or "a/..".
  if (out.empty()) out = ".";
  return out;
}

// A later part that starts with '/' does not restart the path, unlike in `resolve`: "/a" and "/b"
// give "/a/b". With no parts, or only empty ones, the answer is ".".
std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Skipping an empty part keeps a leading "" from turning "a" into the absolute "/a".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

// Works from the last part backwards and stops once the text is absolute, so earlier parts are
// ignored. "/a", "/b", "../c" builds "../c", then "/b/../c", and gives "/c".
std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  // When no part was absolute, `cwd` goes in front. With no parts this is `cwd` plus a slash,
  // which `normalize` removes.
  if (!is_absolute(resolved)) resolved = std::string(cwd) + "/" + resolved;
  return normalize(resolved);
}

namespace {
// Stops at one character so that "/" and "///" both end as "/", which the callers can still tell
// from an empty path. The result is a view into the argument.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}
}  // namespace

// `ext` is a plain suffix, dot included if wanted: "a/b.txt" gives "b" with ".txt" but "b." with
// "txt".
std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name equal to `ext` is left whole, so ".txt" with ".txt" does not become empty.
  if (ext && !ext->empty() && base != *ext && base.ends_with(*ext)) {
    base.remove_suffix(ext->size());
  }
  return std::string(base);
}

// Cuts at the last slash without normalizing: "a/../b" gives "a/..". A path with no slash has the
// parent ".".
std::string dirname(std::string_view path) {
  path = without_trailing_slashes(path);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The second trim handles repeated separators: "a//b" is cut to "a/" and then to "a".
  std::string_view parent = without_trailing_slashes(path.substr(0, slash));
  // Empty only when the last slash is the first character, as in "/a" or "/" itself.
  if (parent.empty()) return "/";
  return std::string(parent);
}

// Takes the text from the last dot of the final segment: "a.tar.gz" gives ".gz" and "a." gives
// ".".
std::string extname(std::string_view path) {
  std::string base = basename(path);
  auto dot = base.rfind('.');
  // A dot in first place marks a hidden name, not an extension, so ".profile" has none. ".." needs
  // its own test because its last dot is at index 1.
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

// An unknown name and a directory that is not set both come back as nullopt, so the caller cannot
// tell them apart. Names are compared exactly, case included.
std::optional<std::string> base_directory(std::string_view name, std::string_view identifier) {
  // Copies the text, since GLib keeps ownership of the strings these getters return. Null, which
  // `g_get_user_special_dir` returns for an unset directory, and "" both mean no directory.
  auto text = [](const char* dir) -> std::optional<std::string> {
    if (!dir || !*dir) return std::nullopt;
    return std::string(dir);
  };
  auto special = [&text](GUserDirectory which) { return text(g_get_user_special_dir(which)); };
  auto app = [identifier](std::optional<std::string> dir,
                          std::string_view below = {}) -> std::optional<std::string> {
    // Without an identifier every application would share one directory.
    if (!dir || identifier.empty()) return std::nullopt;
    // An empty `below` is skipped by `join`. With "/d", "org.app" and "logs" the result is
    // "/d/org.app/logs".
    std::array<std::string, 3> parts{*dir, std::string(identifier), std::string(below)};
    return join(parts);
  };
  if (name == "home") return text(g_get_home_dir());
  if (name == "temp") return text(g_get_tmp_dir());
  if (name == "cache") return text(g_get_user_cache_dir());
  if (name == "config") return text(g_get_user_config_dir());
  if (name == "data" || name == "local_data") return text(g_get_user_data_dir());
  if (name == "runtime") return text(g_get_user_runtime_dir());
  if (name == "font") {
    auto data = text(g_get_user_data_dir());
    if (!data) return std::nullopt;
    return *data + "/fonts";
  }
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "app_config") return app(text(g_get_user_config_dir()));
  if (name == "app_data" || name == "app_local_data") return app(text(g_get_user_data_dir()));
  if (name == "app_cache") return app(text(g_get_user_cache_dir()));
  // Logs live under the data directory, in a "logs" folder below the application's own.
  if (name == "app_log") return app(text(g_get_user_data_dir()), "logs");
  return std::nullopt;
}

}  // namespace path

namespace {

// Reads a required array of strings, all or nothing: one element of another type fails the call.
// An empty array is accepted, and then `join` answers "." and `resolve` the current directory.
Result<std::vector<std::string>> require_strings(const PageCommandCall& call,
                                                 std::string_view key) {
  auto fail = [&](std::string reason) {
    return std::unexpected(invalid_args(call.command, key, reason));
  };
  // Has to come before `std::get<Json>`, which throws when the payload holds bytes.
  if (std::holds_alternative<BytesPayload>(call.payload)) {
    return fail("command " + call.command + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  }
  const auto& args = std::get<Json>(call.payload);
  // Arguments that are not an object fall through to the missing key answer, as does an explicit
  // null.
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end() || it->is_null()) {
    return fail("command " + call.command + " missing required key " + std::string(key));
  }
  if (!it->is_array()) return fail("invalid type: " + it->dump() + ", expected a sequence");
  std::vector<std::string> parts;
  for (const auto& part : *it) {
    if (!part.is_string()) return fail("invalid type: " + part.dump() + ", expected a string");
    parts.push_back(part.get<std::string>());
  }
  return parts;
}

// Shared body for the commands whose sole argument is `path`. `f` may return text or a boolean, as
// either converts to Json.
template <class F>
CommandReply on_path(const PageCommandCall& call, F f) {
  auto path = require_string(call, "path");
  if (!path) return std::unexpected(path.error());
  return Json(f(*path));
}

CommandReply basename(const PageCommandCall& call) {
  auto path = require_string(call, "path");
  if (!path) return std::unexpected(path.error());
  auto ext = optional_string(call, "ext");
  // Two layers: the outer one fails on a bad argument, while the inner optional is passed on to
  // `path::basename` as it is.
  if (!ext) return std::unexpected(ext.error());
  return Json(path::basename(*path, *ext));
}

CommandReply join(const PageCommandCall& call) {
  auto parts = require_strings(call, "paths");
  if (!parts) return std::unexpected(parts.error());
  return Json(path::join(*parts));
}

CommandReply resolve(const PageCommandCall& call) {
  auto parts = require_strings(call, "paths");
  if (!parts) return std::unexpected(parts.error());
  // GLib allocates this string and the owner frees it on return. `path::resolve` only views it and
  // returns its own text, so nothing dangles.
  glib::CharPtr cwd(g_get_current_dir());
  return Json(path::resolve(*parts, cwd.get()));
}

CommandReply resolve_directory(const PageCommandCall& call) {
  auto directory = require_string(call, "directory");
  if (!directory) return std::unexpected(directory.error());
  auto below = optional_string(call, "path");
  if (!below) return std::unexpected(below.error());
  auto base = path::base_directory(*directory, call.app.context().config.identifier);
  if (!base) return std::unexpected("unknown base directory `" + *directory + "`");
  // A missing `path` becomes "", which `join` skips, leaving the normalized base. A leading slash
  // does not replace the base: "/x" lands below it.
  std::array<std::string, 2> parts{std::move(*base), below->value_or("")};
  return Json(path::join(parts));
}

}  // namespace

namespace {
// Keep the entries sorted by name, because `handle_core_command` finds them by binary search. The
// bare names `basename`, `join`, `resolve` and `resolve_directory` are the command handlers above,
// not the functions in `path`.
constexpr CoreCommand commands[] = {
    {"basename", ByDefault::Yes, basename},
    {"dirname", ByDefault::Yes,
     [](const PageCommandCall& c) {
       return on_path(c, [](const std::string& p) { return path::dirname(p); });
     }},
    {"extname", ByDefault::Yes,
     [](const PageCommandCall& c) {
       return on_path(c, [](const std::string& p) { return path::extname(p); });
     }},
    {"is_absolute", ByDefault::Yes,
     [](const PageCommandCall& c) {
       return on_path(c, [](const std::string& p) { return path::is_absolute(p); });
     }},
    {"join", ByDefault::Yes, join},
    {"normalize", ByDefault::Yes,
     [](const PageCommandCall& c) {
       return on_path(c, [](const std::string& p) { return path::normalize(p); });
     }},
    {"resolve", ByDefault::Yes, resolve},
    {"resolve_directory", ByDefault::Yes, resolve_directory},
};
// Turns a misplaced or repeated name into a build error instead of a command that the search
// misses.
static_assert(sorted_and_unique(commands));
}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const CoreCommand> path_commands() { return commands; }

}  // namespace webshell
