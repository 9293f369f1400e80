#pragma once
#include <expected>
#include <string>

namespace webshell {
// Every operation of the layer either succeeds or gives a display text for the failure.
using Error = std::string;
template <class T = void>
using Result = std::expected<T, Error>;
}  // namespace webshell
