// Argument readers: each error is the full invalid-argument text the page sees.
#include <cmath>
#include <limits>

#include "arg_lookup.h"

namespace webshell {

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe_json(v) + ", expected " + std::string(expected);
}

Result<const Json*> find_argument(const PageCommandCall& call, std::string_view key) {
  if (std::holds_alternative<BytesPayload>(call.payload)) {
    return std::unexpected(invalid_args(call.command, key,
                                        "command " + call.command + " expected a value for key " +
                                            std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  const auto& args = std::get<Json>(call.payload);
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end()) return nullptr;
  return &*it;
}

Result<const Json*> find_required_argument(const PageCommandCall& call, std::string_view key) {
  auto v = find_argument(call, key);
  if (v && !*v) {
    return std::unexpected(
        invalid_args(call.command, key,
                     "command " + call.command + " missing required key " + std::string(key)));
  }
  return v;
}

namespace {

template <class T, class Read>
Result<std::optional<T>> read_optional(const PageCommandCall& call, std::string_view key,
                                       Read read) {
  auto v = find_argument(call, key);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::nullopt;
  auto value = read(**v);
  if (!value) return std::unexpected(invalid_args(call.command, key, value.error()));
  return std::optional<T>(std::move(*value));
}

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<double> read_f64(const Json& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.get<double>();
}

// Every number is taken as the nearest float; beyond the float range that is an infinity, as an
// IEEE conversion gives, and the command's own limits decide what it means.
Result<float> read_f32(const Json& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f32"));
  double d = v.get<double>();
  float sign = d < 0 ? -1.0f : 1.0f;
  // A cast of a double beyond the float range is undefined, so those are rounded here: from half
  // a step above the largest float on, the nearest one is the infinity.
  if (std::fabs(d) >= 0x1.ffffffp127) return sign * std::numeric_limits<float>::infinity();
  if (std::fabs(d) > std::numeric_limits<float>::max()) {
    return sign * std::numeric_limits<float>::max();
  }
  return static_cast<float>(d);
}

Result<std::uint64_t> read_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    return std::unexpected("invalid value: " + describe_json(v) + ", expected u64");
  }
  return std::unexpected(invalid_type(v, "u64"));
}

template <class T, class Read>
Result<T> read_required(const PageCommandCall& call, std::string_view key, Read read) {
  auto v = find_required_argument(call, key);
  if (!v) return std::unexpected(v.error());
  auto value = read(**v);
  if (!value) return std::unexpected(invalid_args(call.command, key, value.error()));
  return value;
}

}  // namespace

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

Result<std::string> require_string(const PageCommandCall& call, std::string_view key) {
  return read_required<std::string>(call, key, read_string);
}

Result<std::uint64_t> require_u64(const PageCommandCall& call, std::string_view key) {
  return read_required<std::uint64_t>(call, key, read_u64);
}

Result<std::optional<std::string>> optional_string(const PageCommandCall& call,
                                                   std::string_view key) {
  return read_optional<std::string>(call, key, read_string);
}

Result<std::optional<double>> optional_f64(const PageCommandCall& call, std::string_view key) {
  return read_optional<double>(call, key, read_f64);
}

Result<std::optional<float>> optional_f32(const PageCommandCall& call, std::string_view key) {
  return read_optional<float>(call, key, read_f32);
}

Result<std::optional<std::uint64_t>> optional_u64(const PageCommandCall& call,
                                                  std::string_view key) {
  return read_optional<std::uint64_t>(call, key, read_u64);
}

Result<WindowHandle> calling_window(const PageCommandCall& call) {
  if (!call.window) return std::unexpected(std::string("current webview is not a WebviewWindow"));
  return *call.window;
}

}  // namespace webshell
