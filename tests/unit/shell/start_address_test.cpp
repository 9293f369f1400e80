/*
 * Feeds optional arguments to the start-address choice and compares the results as text. An https
 * address on the built-in host, with or without a port or user part, comes back unchanged, and the
 * other rows fall back to the built-in address. The last test passes taken arguments on to the
 * page-address and permission-policy code, since all three must read one string as the same host.
 */
#include "startup/start_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "startup/page_address.h"
#include "startup/permission_policy.h"

using virel::shell::built_in_start_address;
using virel::shell::choose_start_address;

TEST(StartAddress, BuiltInAddressIsThePanelOnThePlatformOrigin) {
  EXPECT_EQ(built_in_start_address(),
            "https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14");
}

TEST(StartAddress, TakesAnHttpsArgumentOnTheSameHostVerbatim) {
  const std::string built_in(built_in_start_address());
  struct Case {
    std::optional<std::string> argument;
    std::string want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"https://app.virel.test/app/other?x=1#f", "https://app.virel.test/app/other?x=1#f"},
           {"https://app.virel.test:8443/", "https://app.virel.test:8443/"},
           {"https://user:pw@app.virel.test/p", "https://user:pw@app.virel.test/p"},
           // Capitals in scheme and host still name the same place; the text is kept as given.
           {"HTTPS://APP.VIREL.TEST/App/Mapquill", "HTTPS://APP.VIREL.TEST/App/Mapquill"},
           {"https://app.virel.test/a b", "https://app.virel.test/a b"},
           {"https://www.virel.test/app/mapquill", built_in},
           {"https://app.virel.test.evil.example/", built_in},
           {"http://app.virel.test/app/mapquill", built_in},
           {"wss://app.virel.test/", built_in},
           {"app.virel.test/app/mapquill", built_in},
           {"--virel-signout=1", built_in},
           {"", built_in},
           {"https://[::1", built_in},
           {"https://app.virel.test/\xff", built_in},  // not UTF-8
           {std::nullopt, built_in},
       }) {
    // The view points into the row's own string, which outlives the call. An absent argument stays
    // nullopt, so it is tested apart from the empty string.
    auto argument = c.argument ? std::optional<std::string_view>(*c.argument) : std::nullopt;
    EXPECT_EQ(choose_start_address(argument), c.want)
        << (c.argument ? *c.argument : std::string("(none)"));
  }
}

// Whatever the start-address rule takes, the main window opens remotely and the permission
// policy expects the built-in host.
TEST(StartAddress, EveryTakenArgumentOpensThePanel) {
  // The odd spellings are ones a WHATWG-style URL parser still accepts: it folds capitals, strips
  // leading spaces and control bytes, and drops a tab even inside the scheme.
  for (const char* argument : {
           "https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14",
           "HTTPS://APP.VIREL.TEST/app/mapquill?standalone=1&sv=1.0.0.14",
           "HtTpS://App.Virel.Test/",
           " https://app.virel.test/app/mapquill",
           "\x01\x1f https://app.virel.test/ \x7f",
           "ht\ttps://app.virel.test/",
           "https://app.virel.test:8443/",
       }) {
    SCOPED_TRACE(argument);
    ASSERT_EQ(choose_start_address(argument), argument);
    auto page = virel::shell::page_address_for(argument);
    ASSERT_TRUE(page.has_value()) << page.error();
    // The outer value says the address was read without error, the inner one that there is a page
    // address. Both must hold before the double dereference below.
    ASSERT_TRUE(page->has_value());
    EXPECT_EQ((*page)->host(), "app.virel.test");
    EXPECT_EQ(virel::shell::expected_host_of(argument), "app.virel.test");
  }
}
