// The page controls a command request's address and body byte for byte: neither may crash the
// reader, and what it accepts must be a named command with arguments it can write back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ipc_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the address, the rest the body.
  const auto newline = input.find('\n');
  const auto uri = input.substr(0, newline);
  const auto body =
      newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

  auto target = webshell::parse_ipc_target(uri);
  if (target && target->command.empty()) __builtin_trap();
  auto args = webshell::parse_ipc_arguments(target ? target->command : "cmd", body);
  if (args) {
    // Accepted arguments are written back as the layer does for events and replies.
    (void)args->dump(-1, ' ', false, webshell::Json::error_handler_t::replace);
  }
  return 0;
}
