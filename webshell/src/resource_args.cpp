// Readers for ids, flags and byte arrays.
#include "resource_args.h"

#include "arg_lookup.h"

namespace webshell {

namespace {

// Null counts as absent for these readers, as for the optional ones.
Result<const Json*> lookup(const PageCommandCall& call, std::string_view key) {
  // Three outcomes: an error, a null pointer for an absent key, or the value; callers test them in
  // that order.
  auto v = find_argument(call, key);
  if (v && *v && (*v)->is_null()) return nullptr;
  return v;
}

// Gives the value as an unsigned count, or none for a negative, fractional or non-number value, so
// that each reader words its own error.
std::optional<std::uint64_t> as_count(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return v.get<std::uint64_t>();
  // Pages send every number as a double; whole ones are fine.
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The range test comes first because casting a double outside the integer's range is
    // undefined; NaN fails it as well. Up to 2^53 a double holds each whole number exactly. 3.0
    // gives 3, while 2.5 is cast to 2, differs and gives none.
    if (d >= 0 && d <= 9007199254740992.0 && d == static_cast<double>(std::uint64_t(d))) {
      return static_cast<std::uint64_t>(d);
    }
  }
  return std::nullopt;
}

Result<std::uint64_t> read_count(const PageCommandCall& call, std::string_view key, const Json& v,
                                 std::string_view what) {
  if (auto n = as_count(v)) return *n;
  return std::unexpected(invalid_args(call.command, key, invalid_type(v, what)));
}

}  // namespace

// Checks the form only: 0 or a closed id passes here and is for the table to refuse.
Result<ResourceId> require_id(const PageCommandCall& call, std::string_view key) {
  auto v = find_required_argument(call, key);
  if (!v) return std::unexpected(v.error());
  return read_count(call, key, **v, "a resource id");
}

Result<std::optional<ResourceId>> optional_id(const PageCommandCall& call, std::string_view key) {
  auto v = lookup(call, key);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::nullopt;
  auto id = read_count(call, key, **v, "a resource id");
  if (!id) return std::unexpected(id.error());
  return *id;
}

// One bad item fails the whole call. Order and duplicates are kept, and an empty array gives an
// empty list.
Result<std::vector<ResourceId>> require_ids(const PageCommandCall& call, std::string_view key) {
  auto v = find_required_argument(call, key);
  if (!v) return std::unexpected(v.error());
  const Json& value = **v;
  std::vector<ResourceId> ids;
  if (!value.is_array()) {
    auto id = read_count(call, key, value, "a resource id or an array of them");
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
    return ids;
  }
  for (const auto& item : value) {
    auto id = read_count(call, key, item, "a resource id");
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
  }
  return ids;
}

Result<bool> require_bool(const PageCommandCall& call, std::string_view key) {
  auto v = find_required_argument(call, key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_boolean()) {
    return std::unexpected(invalid_args(call.command, key, invalid_type(**v, "a boolean")));
  }
  return (*v)->get<bool>();
}

Result<std::optional<bool>> optional_bool(const PageCommandCall& call, std::string_view key) {
  // has_argument is false for a failed lookup too, so the lookup is repeated to tell an error from
  // an absent key.
  if (!has_argument(call, key)) {
    auto v = lookup(call, key);  // still reports a bytes payload
    if (!v) return std::unexpected(v.error());
    return std::nullopt;
  }
  auto flag = require_bool(call, key);
  if (!flag) return std::unexpected(flag.error());
  return *flag;
}

Result<std::uint64_t> require_count(const PageCommandCall& call, std::string_view key) {
  auto v = find_required_argument(call, key);
  if (!v) return std::unexpected(v.error());
  return read_count(call, key, **v, "a whole number of 0 or more");
}

Result<std::vector<std::uint8_t>> require_bytes(const PageCommandCall& call, std::string_view key) {
  auto v = find_required_argument(call, key);
  if (!v) return std::unexpected(v.error());
  const Json& value = **v;
  if (!value.is_array()) {
    return std::unexpected(
        invalid_args(call.command, key, invalid_type(value, "an array of bytes")));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Goes through as_count, so 255.0 is a byte, while 256, -1 and 1.5 are refused. [7, 256] fails
    // with a text that names item 1.
    auto n = as_count(value[i]);
    if (!n || *n > 255) {
      return std::unexpected(invalid_args(call.command, key,
                                          "item " + std::to_string(i) + " is " +
                                              describe_json(value[i]) + ", not a byte (0 to 255)"));
    }
    bytes.push_back(static_cast<std::uint8_t>(*n));
  }
  return bytes;
}

// A failed lookup counts as not there; a caller that needs the error must look the key up itself.
bool has_argument(const PageCommandCall& call, std::string_view key) {
  auto v = lookup(call, key);
  return v && *v;
}

}  // namespace webshell
