#pragma once
// JSON values as the page sends and receives them. Member order is kept, so replies and
// payloads serialise the way they were built.
#include <nlohmann/json.hpp>

namespace webshell {
using Json = nlohmann::ordered_json;
}  // namespace webshell
