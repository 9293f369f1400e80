// Whatever the page sends as a file name, what is kept is one plain name inside the update
// folder: allowed bytes only, no separator, no leading or trailing dot, at most 128 bytes, and
// filtering it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/installer_name.h"

namespace {

bool allowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view filename(reinterpret_cast<const char*>(data), size);
  const auto name = virel::shell::filter_installer_name(filename);
  if (!name) return 0;
  if (name->empty() || name->size() > 128) std::abort();
  if (name->front() == '.' || name->back() == '.') std::abort();
  for (char c : *name) {
    if (!allowed(c)) std::abort();
  }
  if (virel::shell::filter_installer_name(*name) != name) std::abort();
  return 0;
}
