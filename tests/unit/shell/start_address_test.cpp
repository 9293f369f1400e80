#include "start_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
    auto argument = c.argument ? std::optional<std::string_view>(*c.argument) : std::nullopt;
    EXPECT_EQ(choose_start_address(argument), c.want)
        << (c.argument ? *c.argument : std::string("(none)"));
  }
}
