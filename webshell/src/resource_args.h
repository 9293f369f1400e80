#pragma once
// Argument readers of the image, resources and menu sets, with the layer's invalid-argument
// texts: ids, lists of ids, flags, byte arrays.
#include <webshell/command.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "resource_table.h"

namespace webshell {

Result<ResourceId> require_id(const PageCommandCall& call, std::string_view key);
// Absent or null gives none.
Result<std::optional<ResourceId>> optional_id(const PageCommandCall& call, std::string_view key);
// One id, or an array of ids.
Result<std::vector<ResourceId>> require_ids(const PageCommandCall& call, std::string_view key);
Result<bool> require_bool(const PageCommandCall& call, std::string_view key);
Result<std::optional<bool>> optional_bool(const PageCommandCall& call, std::string_view key);
Result<std::uint64_t> require_count(const PageCommandCall& call, std::string_view key);
// An array of integers 0 to 255.
Result<std::vector<std::uint8_t>> require_bytes(const PageCommandCall& call, std::string_view key);
// Whether the call's arguments name `key` with a value other than null.
bool has_argument(const PageCommandCall& call, std::string_view key);

}  // namespace webshell
