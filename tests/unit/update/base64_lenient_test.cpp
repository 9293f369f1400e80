#include "update/base64_lenient.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace virel::shell {
namespace {

std::optional<std::string> decoded(std::string_view text) {
  auto bytes = decode_base64_lenient(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

struct DecodeCase {
  std::string text;
  std::optional<std::string> want;  // none: "bad base64"
};

TEST(Base64Lenient, DecodesWhatThePageSends) {
  using namespace std::string_literals;
  for (const auto& c : std::initializer_list<DecodeCase>{
           {"aGk=", "hi"},
           {"aGk", "hi"},
           {"aG k\n=ZZZ", "hi"},
           {"aGk*", std::nullopt},
           {"", ""},
           {"aGVsbG8gd29ybGQ=", "hello world"},
           {" aGVsbG8gd29ybGQ", "hello world"},
           {"\taGVs\r\nbG8g d29y\nbGQ", "hello world"},
           {"aGk=*not read", "hi"},
           {"==", ""},
           {"    ", ""},
           {"+/+/", "\xFB\xFF\xBF"},
           // Leftover bits are dropped, set or not.
           {"a", ""},
           {"aQ", "i"},
           {"aR", "i"},
           {"aGkAB", "hi\0"s},
           {"aGkABC", "hi\0\x04"s},
           // Outside the alphabet, including the URL-safe letters and any non-ASCII byte.
           {"-_", std::nullopt},
           {"aGk\xFF", std::nullopt},
           {"aGk\v", std::nullopt},
           {"aG\0k"s, std::nullopt},
       }) {
    EXPECT_EQ(decoded(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(Base64Lenient, ReportsWhereTheBadByteIs) {
  auto bytes = decode_base64_lenient("aGVs bG8*");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().offset, 8u);
}

// Against GLib's encoder on random data, with blanks scattered through the text so that the
// four-letter groups fall on every alignment.
TEST(Base64Lenient, AgreesWithAStandardEncoder) {
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 300; ++size) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    gchar* encoded = g_base64_encode(data.data(), data.size());
    std::string text = encoded;
    g_free(encoded);
    for (std::size_t i = random() % 4; i > 0 && !text.empty(); --i) {
      text.insert(random() % text.size(), 1, " \t\r\n"[random() % 4]);
    }
    auto bytes = decode_base64_lenient(text);
    ASSERT_TRUE(bytes) << text;
    EXPECT_EQ(*bytes, data) << text;
  }
}

}  // namespace
}  // namespace virel::shell
