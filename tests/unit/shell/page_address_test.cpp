#include "page_address.h"

#include <gtest/gtest.h>

using virel::shell::page_address_for;

TEST(PageAddress, HttpTextMustParseOtherTextIsTheOwnPage) {
  enum class Want { Remote, OwnPage, Invalid };
  struct Case {
    const char* text;
    Want want;
  };
  for (auto c : std::initializer_list<Case>{
           {"https://app.virel.test/app/mapquill?standalone=1", Want::Remote},
           {"http://app.virel.test/", Want::Remote},
           {"httpx:opaque", Want::Remote},  // begins with "http" and parses
           {"http://[::1", Want::Invalid},
           {"https://", Want::Invalid},
           {"http", Want::Invalid},
           {"HTTPS://app.virel.test/", Want::OwnPage},  // "http" is compared byte for byte
           {"htt", Want::OwnPage},
           {"", Want::OwnPage},
           {"index.html", Want::OwnPage},
       }) {
    auto got = page_address_for(c.text);
    switch (c.want) {
      case Want::Invalid:
        ASSERT_FALSE(got.has_value()) << c.text;
        EXPECT_TRUE(got.error().starts_with("invalid start address")) << got.error();
        break;
      case Want::OwnPage:
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_FALSE(got->has_value()) << c.text;
        break;
      case Want::Remote:
        ASSERT_TRUE(got.has_value()) << c.text;
        ASSERT_TRUE(got->has_value()) << c.text;
        EXPECT_EQ((*got)->href(), weburl::parse(c.text)->href());
        break;
    }
  }
}
