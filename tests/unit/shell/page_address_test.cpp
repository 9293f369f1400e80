/*
 * Checks how a start address text is sorted into a remote address, the program's own page or an
 * error. Text that begins with "http" must parse or it is refused; other text means the own page.
 */
#include "startup/page_address.h"

#include <gtest/gtest.h>

using virel::shell::page_address_for;

TEST(PageAddress, HttpTextMustParseOtherTextIsTheOwnPage) {
  enum class Want { Remote, OwnPage, Invalid };
  struct Case {
    const char* text;
    Want want;
  };
  // "http" is Invalid because it has the prefix but does not parse, while "htt" lacks the prefix
  // and so is never an error.
  for (auto c : std::initializer_list<Case>{
           {"https://app.virel.test/app/mapquill?standalone=1", Want::Remote},
           {"http://app.virel.test/", Want::Remote},
           {"httpx:opaque", Want::Remote},  // begins with "http" and parses
           {"http://[::1", Want::Invalid},
           {"https://", Want::Invalid},
           {"http", Want::Invalid},
           // The scheme is read as the parser reads it: in any case, past what it trims.
           {"HTTPS://APP.VIREL.TEST/", Want::Remote},
           {" https://app.virel.test/", Want::Remote},
           {"\x01\thttps://app.virel.test/", Want::Remote},
           {"h\tt\ntp\rs://app.virel.test/", Want::Remote},
           {"HTTP://[::1", Want::Invalid},
           {" \t", Want::OwnPage},
           {"x http://app.virel.test/", Want::OwnPage},
           {"htt", Want::OwnPage},
           {"", Want::OwnPage},
           {"index.html", Want::OwnPage},
       }) {
    // An error means Invalid, a value holding nothing means the own page, and a value holding an
    // address means Remote.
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
        // The expected address is parsed from the same raw text, so blanks and capitals are
        // compared after the parser has dealt with them.
        EXPECT_EQ((*got)->href(), weburl::parse(c.text)->href());
        break;
    }
  }
}
