/*
 * Tests the pieces that build the sign-in address: percent encoding, the reduction of an address
 * to a local path, and the joining of both with the ticket.
 */
#include "virel/signin/session_url.h"

#include <gtest/gtest.h>

#include "virel/signin/platform_origin.h"

namespace virel::signin {
namespace {

TEST(PercentEncode, KeepsUnreservedBytesOnly) {
  EXPECT_EQ(percent_encode("a b/\xc3\xa9"), "a%20b%2F%C3%A9");
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("?&=#%+"), "%3F%26%3D%23%25%2B");
  // The explicit length keeps the leading NUL, which would otherwise end the text.
  EXPECT_EQ(percent_encode(std::string_view("\0\n\xff", 3)), "%00%0A%FF");
  EXPECT_EQ(percent_encode(""), "");
}

struct NextCase {
  std::string address;
  const char* want;
};

TEST(SafeNextPath, ReducesAnyAddressToAPathOnThePlatform) {
  const std::string origin(kPlatformOrigin);
  for (const auto& c : std::initializer_list<NextCase>{
           {origin + "/app/mapquill?standalone=1&sv=1.0.0.14",
            "/app/mapquill?standalone=1&sv=1.0.0.14"},
           {origin, "/"},
           {origin + "?x=1", "/?x=1"},
           {origin + "//evil/p", "/evil/p"},
           {"#top", "/#top"},
           {"/a?u=https://x/y", "/y"},
           {"abc", "/"},
           {"", "/"},
           {"  /a/b \n", "/a/b"},
           {"////x", "/x"},
           {"//", "/"},
           {"/", "/"},
           {"host#frag", "/#frag"},
           {"ftp://h/p?q#f", "/p?q#f"},
       }) {
    EXPECT_EQ(safe_next_path(c.address), c.want) << c.address;
  }
}

TEST(SessionUrl, CarriesTicketAndNextEncoded) {
  EXPECT_EQ(session_url("t+k/1=", "/app/mapquill?standalone=1&sv=1.0.0.14"),
            std::string(kPlatformOrigin) +
                "/api/sso/session?ticket=t%2Bk%2F1%3D&next=%2Fapp%2Fmapquill%3Fstandalone%3D1%26sv%"
                "3D1.0.0.14");
  // Empty values keep their parameter names.
  EXPECT_EQ(session_url("", ""), std::string(kPlatformOrigin) + "/api/sso/session?ticket=&next=");
}

}  // namespace
}  // namespace virel::signin
