/*
 * Decides row by row whether a call into the shell counts as coming from the panel. Three facts go
 * into each PanelCaller: the window's label, the address its web view shows and the origin of the
 * calling frame. Each refused row differs from the accepted first row in just one of the three, so
 * a failure points at the check that let it through.
 */
#include "dispatch/trusted_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using virel::shell::is_trusted_panel_caller;
using virel::shell::PanelCaller;

TEST(TrustedPage, MainWindowOnTheBuiltInHostCalledByAFrameOfThatHost) {
  constexpr const char* kPanel = "https://app.virel.test/app/mapquill?standalone=1";
  constexpr const char* kOwn = "https://app.virel.test";
  struct Case {
    const char* label;
    const char* address;  // nullptr: the address could not be read
    const char* origin;   // nullptr: unknown, opaque or the application's own content
    bool want;
  };
  // Scheme and host must match on both sides, in any letter case, but ports are not compared: a
  // panel on the default port called from port 8443 is accepted. Labels are matched exactly, so a
  // capital or a trailing space is enough for a refusal.
  for (auto c : std::initializer_list<Case>{
           {"main", kPanel, kOwn, true},
           {"main", "https://app.virel.test:8443/anything#x", "https://app.virel.test:8443", true},
           {"main", kPanel, "https://app.virel.test:8443", true},
           {"main", "https://APP.virel.test/", "https://APP.VIREL.TEST", true},
           // The web view's own address.
           {"main", "http://app.virel.test/app/mapquill", kOwn, false},
           {"main", "https://www.virel.test/app/mapquill", kOwn, false},
           {"main", "https://virel.test/", kOwn, false},
           {"main", "https://evil.example/?u=https://app.virel.test/", kOwn, false},
           {"main", "about:blank", kOwn, false},
           {"main", "garbage", kOwn, false},
           {"main", nullptr, kOwn, false},
           // The frame that called: other platform hosts inside the panel are not the panel.
           {"main", kPanel, "https://www.virel.test", false},
           {"main", kPanel, "https://other.virel.test", false},
           {"main", kPanel, "https://deep.sub.app.virel.test", false},
           {"main", kPanel, "https://virel.test", false},
           {"main", kPanel, "http://app.virel.test", false},
           {"main", kPanel, "https://evil.test", false},
           {"main", kPanel, nullptr, false},
           // The label.
           {"Main", kPanel, kOwn, false},
           {"main ", kPanel, kOwn, false},
           {"private-1", kPanel, kOwn, false},
           {"virel-game", kPanel, kOwn, false},
       }) {
    auto address = c.address ? std::optional<std::string_view>(c.address) : std::nullopt;
    // Declared outside the branch because the caller holds a plain pointer to it, which must stay
    // valid until the check has run.
    std::optional<weburl::Url> origin;
    if (c.origin) {
      auto parsed = weburl::parse(c.origin);
      // An origin that does not parse stops the test here; otherwise it would reach the check as
      // nullptr and a refusal would prove nothing.
      ASSERT_TRUE(parsed) << c.origin;
      origin = std::move(*parsed);
    }
    const PanelCaller caller{
        .label = c.label, .address = address, .origin = origin ? &*origin : nullptr};
    EXPECT_EQ(is_trusted_panel_caller(caller), c.want)
        << c.label << " " << (c.address ? c.address : "(unreadable)") << " called by "
        << (c.origin ? c.origin : "(unknown)");
  }
}
