#include "trusted_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using virel::shell::is_trusted_panel_address;

TEST(TrustedPage, MainWindowOnHttpsAtTheBuiltInHost) {
  struct Case {
    const char* label;
    const char* address;  // nullptr: the address could not be read
    bool want;
  };
  for (auto c : std::initializer_list<Case>{
           {"main", "https://app.virel.test/app/mapquill?standalone=1", true},
           {"main", "https://app.virel.test:8443/anything#x", true},
           {"main", "https://APP.virel.test/", true},
           {"main", "http://app.virel.test/app/mapquill", false},
           {"main", "https://www.virel.test/app/mapquill", false},
           {"main", "https://virel.test/", false},
           {"main", "https://evil.example/?u=https://app.virel.test/", false},
           {"main", "about:blank", false},
           {"main", "garbage", false},
           {"main", nullptr, false},
           {"Main", "https://app.virel.test/", false},
           {"main ", "https://app.virel.test/", false},
           {"private-1", "https://app.virel.test/", false},
           {"virel-game", "https://app.virel.test/", false},
       }) {
    auto address = c.address ? std::optional<std::string_view>(c.address) : std::nullopt;
    EXPECT_EQ(is_trusted_panel_address(c.label, address), c.want)
        << c.label << " " << (c.address ? c.address : "(unreadable)");
  }
}
