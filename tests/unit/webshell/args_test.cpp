// Argument readers: the texts a page sees for each kind of bad argument.
#include <gtest/gtest.h>
#include <webshell/command.h>

#include <limits>
#include <optional>

namespace webshell {
namespace {

PageCommandCall call_with(std::variant<Json, BytesPayload> payload) {
  return PageCommandCall{.command = "tts_speak",
                         .payload = std::move(payload),
                         .window = std::nullopt,
                         .webview_label = "main",
                         .origin = std::nullopt,
                         .grants = {},
                         .reply = ReplySlot(),
                         .app = AppHandle(nullptr)};
}

const char* const kPrefix = "invalid args `KEY` for command `tts_speak`: ";

std::string expected_error(std::string_view key, std::string_view reason) {
  std::string text = kPrefix;
  text.replace(text.find("KEY"), 3, key);
  return text + std::string(reason);
}

struct StringCase {
  const char* args;
  bool required;
  std::optional<std::string> want;  // the value, or none
  const char* reason;               // the error reason when not null
};

TEST(ArgumentReaders, StringsRequiredAndOptional) {
  for (const auto& c : std::initializer_list<StringCase>{
           {R"({"text":"hello"})", true, "hello", nullptr},
           {R"({})", true, {}, "command tts_speak missing required key text"},
           {R"({"text":null})", true, {}, "invalid type: null, expected a string"},
           {R"({"text":5})", true, {}, "invalid type: integer `5`, expected a string"},
           {R"({"text":true})", true, {}, "invalid type: boolean `true`, expected a string"},
           {R"({"text":[1]})", true, {}, "invalid type: sequence, expected a string"},
           {R"({"text":"hello"})", false, "hello", nullptr},
           {R"({})", false, std::nullopt, nullptr},
           {R"({"text":null})", false, std::nullopt, nullptr},
           {R"({"text":{"a":1}})", false, {}, "invalid type: map, expected a string"},
       }) {
    SCOPED_TRACE(c.args);
    auto call = call_with(Json::parse(c.args));
    if (c.required) {
      auto got = require_string(call, "text");
      if (c.reason) {
        EXPECT_EQ(got.error(), expected_error("text", c.reason));
      } else {
        EXPECT_EQ(got.value(), *c.want);
      }
    } else {
      auto got = optional_string(call, "text");
      if (c.reason) {
        EXPECT_EQ(got.error(), expected_error("text", c.reason));
      } else {
        EXPECT_EQ(got.value(), c.want);
      }
    }
  }
}

struct NumberCase {
  const char* args;
  const char* reason;  // null: read fine
};

TEST(ArgumentReaders, NumbersByKind) {
  for (const auto& c : std::initializer_list<NumberCase>{
           {R"({"rate":"fast"})", "invalid type: string \"fast\", expected f32"},
           {R"({"rate":false})", "invalid type: boolean `false`, expected f32"},
       }) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(optional_f32(call_with(Json::parse(c.args)), "rate").error(),
              expected_error("rate", c.reason));
  }
  EXPECT_EQ(optional_f64(call_with(Json::parse(R"({"rate":"x"})")), "rate").error(),
            expected_error("rate", "invalid type: string \"x\", expected f64"));
  EXPECT_EQ(optional_f64(call_with(Json::parse(R"({"rate":3})")), "rate").value(), 3.0);
}

// Any number is a float: the nearest one, an infinity beyond the float range.
TEST(ArgumentReaders, EveryNumberIsTheNearestFloat) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float max = std::numeric_limits<float>::max();
  struct FloatCase {
    const char* args;
    std::optional<float> want;
  };
  for (const auto& c : std::initializer_list<FloatCase>{
           {R"({"rate":1.5})", 1.5f},
           {R"({"rate":2})", 2.0f},
           {R"({"rate":-3})", -3.0f},
           {R"({"rate":1.005})", 1.005f},
           {R"({"rate":18446744073709551615})", 18446744073709551615.0f},
           {R"({"rate":1e-50})", 0.0f},
           {R"({"rate":3.4028234663852886e38})", max},
           {R"({"rate":3.40282356e38})", max},  // nearer the largest float than the infinity
           {R"({"rate":3.4028235677973366e38})", inf},  // half way: ties go to the infinity
           {R"({"rate":1e39})", inf},
           {R"({"rate":-1e39})", -inf},
           {R"({"rate":1e300})", inf},
           {R"({"rate":-1.7976931348623157e308})", -inf},
           {R"({"rate":null})", std::nullopt},
           {R"({})", std::nullopt},
       }) {
    SCOPED_TRACE(c.args);
    auto got = optional_f32(call_with(Json::parse(c.args)), "rate");
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ArgumentReaders, UnsignedRefusesNegativeAndFractions) {
  for (const auto& c : std::initializer_list<NumberCase>{
           {R"({"total":0})", nullptr},
           {R"({"total":18446744073709551615})", nullptr},
           {R"({"total":null})", nullptr},
           {R"({"total":-1})", "invalid value: integer `-1`, expected u64"},
           {R"({"total":1.5})", "invalid type: floating point `1.5`, expected u64"},
           {R"({"total":"7"})", "invalid type: string \"7\", expected u64"},
       }) {
    SCOPED_TRACE(c.args);
    auto got = optional_u64(call_with(Json::parse(c.args)), "total");
    if (c.reason) {
      EXPECT_EQ(got.error(), expected_error("total", c.reason));
    } else {
      EXPECT_TRUE(got.has_value());
    }
  }
  EXPECT_EQ(
      optional_u64(call_with(Json::parse(R"({"total":18446744073709551615})")), "total").value(),
      18446744073709551615ull);
}

TEST(ArgumentReaders, BytesPayloadHasNoKeys) {
  auto call = call_with(BytesPayload{1, 2, 3});
  const std::string reason =
      "command tts_speak expected a value for key text but the IPC call used a bytes payload";
  EXPECT_EQ(require_string(call, "text").error(), expected_error("text", reason));
  EXPECT_EQ(optional_string(call, "text").error(), expected_error("text", reason));
  EXPECT_EQ(optional_u64(call, "text").error(), expected_error("text", reason));
}

TEST(ArgumentReaders, CallingWindowNeedsAFullWindow) {
  EXPECT_EQ(calling_window(call_with(Json::object())).error(),
            "current webview is not a WebviewWindow");
}

}  // namespace
}  // namespace webshell
