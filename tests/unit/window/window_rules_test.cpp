#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "startup/start_address.h"
#include "window/same_host.h"
#include "window/window_label.h"
#include "window/window_size.h"

namespace virel::shell {
namespace {

TEST(FurtherWindowLabel, KeepsAsciiLettersDigitsUnderscoreAndDash) {
  struct Case {
    std::optional<std::string> wanted;
    std::string want;
  };
  const std::string sixty(60, 'a');
  for (const auto& c : std::initializer_list<Case>{
           {std::nullopt, "virel-game"},
           {"", "virel-game"},
           {"!!! ... ###", "virel-game"},
           {"Map Tool #2!", "MapTool2"},
           {"private-x", "private-x"},
           {"virel-battle-1", "virel-battle-1"},
           {"a_b-C9", "a_b-C9"},
           {"نقشه", "virel-game"},
           {"Kärta-ü", "Krta-"},
           {"tab\there\nnew", "tabherenew"},
           {sixty, std::string(48, 'a')},
           // The cut counts kept characters, not the ones dropped on the way.
           {std::string(50, '#') + std::string(50, 'b'), std::string(48, 'b')},
           {std::string(47, 'c') + "##de", std::string(47, 'c') + "d"},
       }) {
    EXPECT_EQ(further_window_label(c.wanted), c.want) << c.wanted.value_or("(none)");
  }
}

TEST(ClampedWindowSize, DefaultsThenClampsEachSide) {
  struct Case {
    std::optional<double> width, height;
    const WindowSizeLimits* limits;
    double want_width, want_height;
  };
  for (const auto& c : std::initializer_list<Case>{
           {std::nullopt, std::nullopt, &kResizeLimits, 1280, 800},
           {100, 100, &kResizeLimits, 320, 240},
           {10000, 10000, &kResizeLimits, 7680, 4320},
           {-5, -1e9, &kResizeLimits, 320, 240},
           {640.5, std::nullopt, &kResizeLimits, 640.5, 800},
           {320, 240, &kResizeLimits, 320, 240},
           {7680, 4320, &kResizeLimits, 7680, 4320},
           {std::nullopt, std::nullopt, &kFurtherWindowLimits, 1280, 800},
           {100, 100, &kFurtherWindowLimits, 480, 360},
           {400, 300, &kFurtherWindowLimits, 480, 360},
           {10000, 10000, &kFurtherWindowLimits, 7680, 4320},
           {0, 0, &kFurtherWindowLimits, 480, 360},
       }) {
    auto size = clamped_window_size(c.width, c.height, *c.limits);
    EXPECT_EQ(size.width, c.want_width);
    EXPECT_EQ(size.height, c.want_height);
  }
}

TEST(SameHostAddress, HttpsOnTheBuiltInHostOnly) {
  auto own = weburl::parse(built_in_start_address());
  ASSERT_TRUE(own);
  const std::string host = own->host().value();
  struct Case {
    std::string address;
    std::optional<SameHostFailure> failure;
    std::string href;  // the normalised address when accepted
  };
  for (const auto& c : std::initializer_list<Case>{
           {"https://" + host + "/app/mapquill/x", std::nullopt,
            "https://" + host + "/app/mapquill/x"},
           {"HTTPS://" + host + ":8443/a/../b?q=1#f", std::nullopt,
            "https://" + host + ":8443/b?q=1#f"},
           {"https://" + host + ":443/", std::nullopt, "https://" + host + "/"},
           {"http://" + host + "/", SameHostFailure::ForeignHost, ""},
           {"https://evil.test/", SameHostFailure::ForeignHost, ""},
           {"https://sub." + host + "/", SameHostFailure::ForeignHost, ""},
           {"mailto:someone", SameHostFailure::ForeignHost, ""},
           {"/app/mapquill", SameHostFailure::BadAddress, ""},
           {"", SameHostFailure::BadAddress, ""},
       }) {
    auto got = same_host_address(c.address);
    if (c.failure) {
      ASSERT_FALSE(got) << c.address;
      EXPECT_EQ(got.error(), *c.failure) << c.address;
    } else {
      ASSERT_TRUE(got) << c.address;
      EXPECT_EQ(got->href(), c.href);
    }
  }
}

}  // namespace
}  // namespace virel::shell
