#include "dispatch/os_error.h"

#include <cerrno>
#include <optional>

namespace virel::shell {
namespace {

// GLib folds the errno of a failed exec into these codes; this undoes the folding.
std::optional<int> spawn_errno(int code) {
  switch (code) {
    case G_SPAWN_ERROR_ACCES:
      return EACCES;
    case G_SPAWN_ERROR_PERM:
      return EPERM;
    case G_SPAWN_ERROR_TOO_BIG:
      return E2BIG;
    case G_SPAWN_ERROR_NOEXEC:
      return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG:
      return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT:
      return ENOENT;
    case G_SPAWN_ERROR_NOMEM:
      return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR:
      return ENOTDIR;
    case G_SPAWN_ERROR_LOOP:
      return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY:
      return ETXTBSY;
    case G_SPAWN_ERROR_IO:
      return EIO;
    case G_SPAWN_ERROR_NFILE:
      return ENFILE;
    case G_SPAWN_ERROR_MFILE:
      return EMFILE;
    case G_SPAWN_ERROR_INVAL:
      return EINVAL;
    case G_SPAWN_ERROR_ISDIR:
      return EISDIR;
    case G_SPAWN_ERROR_LIBBAD:
      return ELIBBAD;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string os_error_text(int code) {
  return std::string(g_strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const GError& error) {
  if (error.domain == G_SPAWN_ERROR) {
    if (auto code = spawn_errno(error.code)) return os_error_text(*code);
  }
  return error.message != nullptr ? error.message : "";
}

}  // namespace virel::shell
