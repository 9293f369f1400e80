#pragma once
// Reading one page-command request: the command from the address, the arguments from the body.
// Pure text work, apart from GLib's percent-decoding, so it can be fuzzed on its own.
#include <webshell/json.h>
#include <webshell/result.h>

#include <string>
#include <string_view>

namespace webshell {

struct IpcTarget {
  std::string command;
  bool bytes = false;  // the body is a raw byte payload, not JSON arguments
};

// The command name from "ipc://localhost/<percent-encoded name>[?bytes]".
Result<IpcTarget> parse_ipc_target(std::string_view uri);

// The JSON arguments of `command`, or the error text the page gets.
Result<Json> parse_ipc_arguments(std::string_view command, std::string_view body);

}  // namespace webshell
