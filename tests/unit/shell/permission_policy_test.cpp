/*
 * Checks when a page may use location or media, and how the host it is measured against is
 * derived. expected_host_of turns the start address into a host or nothing; decide_permission then
 * compares the asking page's host with it. Whatever cannot be compared is denied: no page address,
 * an unparsable one, or no expected host.
 */
#include "startup/permission_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using virel::shell::decide_permission;
using virel::shell::expected_host_of;
using virel::shell::PermissionDecision;
using virel::shell::PermissionKind;

TEST(PermissionPolicy, AllowsLocationAndMediaOnlyOnTheStartHost) {
  const std::optional<std::string> start_host = "app.virel.test";
  struct Case {
    PermissionKind kind;
    const char* page;  // nullptr: the web view has no address
    std::optional<std::string> expected_host;
    PermissionDecision want;
  };
  using enum PermissionKind;
  constexpr auto Allow = PermissionDecision::Allow;
  constexpr auto Deny = PermissionDecision::Deny;
  // The whole host must be equal, not just its beginning: "app.virel.test.evil.example" starts
  // with the expected host and is still denied. Case and port do not count, so
  // "APP.virel.test:8443" is allowed.
  for (const auto& c : std::initializer_list<Case>{
           {Geolocation, "https://app.virel.test/app/mapquill", start_host, Allow},
           {UserMedia, "https://app.virel.test/app/mapquill", start_host, Allow},
           {UserMedia, "https://APP.virel.test:8443/x", start_host, Allow},  // host only
           {Other, "https://app.virel.test/app/mapquill", start_host, Deny},
           {Geolocation, "https://www.virel.test/", start_host, Deny},
           {UserMedia, "https://evil.example/", start_host, Deny},
           {Geolocation, "https://app.virel.test.evil.example/", start_host, Deny},
           {Geolocation, nullptr, start_host, Deny},
           {Geolocation, "not an address", start_host, Deny},
           {Geolocation, "about:blank", start_host, Deny},
           {Geolocation, "https://app.virel.test/", std::nullopt, Deny},
       }) {
    // A null pointer must become nullopt here, since a string_view may not be built from one.
    auto page = c.page ? std::optional<std::string_view>(c.page) : std::nullopt;
    EXPECT_EQ(decide_permission(c.kind, page, c.expected_host), c.want)
        << static_cast<int>(c.kind) << " " << (c.page ? c.page : "(none)");
  }
}

TEST(PermissionPolicy, ExpectedHostComesFromTheStartAddress) {
  struct Case {
    const char* start;
    std::optional<std::string> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"https://app.virel.test/app/mapquill?standalone=1", "app.virel.test"},
           {"https://APP.Virel.Test:444/x", "app.virel.test"},
           {"HTTPS://APP.VIREL.TEST/app/mapquill", "app.virel.test"},
           {" \thttps://app.virel.test/", "app.virel.test"},
           {"httpx:opaque", std::nullopt},  // parses, has no host
           {"index.html", std::nullopt},
           {"http://[::1", std::nullopt},
       }) {
    EXPECT_EQ(expected_host_of(c.start), c.want) << c.start;
  }
}
