#pragma once
// What every argument reader shares: finding a key in the call's arguments and naming a JSON
// value in a type error, so that pages see one wording from every plugin.
#include <webshell/command.h>

#include <string>
#include <string_view>

namespace webshell {

// How a JSON value is named in a type error ("integer `5`", "string \"x\"", "sequence"...).
std::string describe_json(const Json& v);
// "invalid type: " + the value's name + ", expected " + what.
std::string invalid_type(const Json& v, std::string_view expected);

// The value under `key` (null included), nothing when absent, or the bytes-payload error.
Result<const Json*> find_argument(const PageCommandCall& call, std::string_view key);
// As find_argument, with a missing key as the reader's error.
Result<const Json*> find_required_argument(const PageCommandCall& call, std::string_view key);

}  // namespace webshell
