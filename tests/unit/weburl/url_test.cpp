// The addresses whose hosts the shell trusts or refuses, parsed as the engine parses them.
#include "weburl/url.h"

#include <gtest/gtest.h>

namespace {

struct HostCase {
  const char* input;
  const char* scheme;
  const char* host;  // nullptr: the address does not parse
  int port;          // -1: no port (or the default one)
};

TEST(UrlParse, TrustedHostForms) {
  for (auto c : std::initializer_list<HostCase>{
           {"https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14", "https",
            "app.virel.test", -1},
           {"HTTPS://APP.VIREL.TEST:443/", "https", "app.virel.test", -1},
           {"https://app.virel.test:8443/", "https", "app.virel.test", 8443},
           {"https://app.virel.test\\@evil.test/", "https", "app.virel.test", -1},
           {"https://app.virel.test@evil.test/", "https", "evil.test", -1},
           {"https://ap\tp.vi\nrel.te\rst/", "https", "app.virel.test", -1},
           {"  https://app.virel.test/  ", "https", "app.virel.test", -1},
           {"https://app.virel.test./", "https", "app.virel.test.", -1},
           {"https://0x7f.1/", "https", "127.0.0.1", -1},
           {"https://2130706433/", "https", "127.0.0.1", -1},
           {"https://[0:0::1]/", "https", "[::1]", -1},
           {"https://%61pp.virel.test/", "https", "app.virel.test", -1},
           {"https://\xEF\xBD\x81pp.virel.test/", "https", "app.virel.test", -1},
           {"https://app.virel.test:65536/", "https", nullptr, -1},
           {"https://app virel.test/", "https", nullptr, -1},
           {"https://1.2.3.4.5/", "https", nullptr, -1},
           {"https:///", "https", nullptr, -1},
           {"app.virel.test/app", "", nullptr, -1},
       }) {
    SCOPED_TRACE(c.input);
    auto url = weburl::parse(c.input);
    if (!c.host) {
      EXPECT_FALSE(url.has_value());
      continue;
    }
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port < 0 ? std::nullopt : std::optional<uint16_t>(c.port));
  }
}

// Hosts beyond ASCII are mapped before their labels are judged, and a label may mix other code
// points with the ASCII symbols and hyphens that hosts allow.
TEST(UrlParse, InternationalHosts) {
  struct Case {
    const char* input;
    const char* host;  // nullptr: the address does not parse
  };
  for (auto c : std::initializer_list<Case>{
           {"http://xn--ls8h\u00ADla/", "xn--ls8hla"},  // a soft hyphen, which mapping drops
           {"http://xn--ls8hla/", "xn--ls8hla"},
           {"http://xn--\u216Bcom/", "xn--xiicom"},  // a roman numeral twelve: "xii"
           {"http://xn--xiicom/", "xn--xiicom"},
           {"http://xn--nxasmq6\uFF21\uFF22b/", "xn--nxasmq6abb"},  // full-width letters
           {"http://xn--nxasmq6abb/", "xn--nxasmq6abb"},
           {"http://XN--LS8H\u00ADLA/", "xn--ls8hla"},
           {"http://\uFF58n--ls8hla/", "xn--ls8hla"},  // a full-width x
           {"https://localhostq=\U0001F525", "xn--localhostq=-vr96j"},
           {"http://=\u3007mp9le.com/", "xn--=mp9le-ps3e.com"},
           {"http://a=\u00E9.b/", "xn--a=-cja.b"},
           // Hyphens that mapping makes are checked no more than typed ones.
           {"http://\u00E9\uFF0D/", "xn----9fa"},
           {"http://\uFF0Dx\u00E9/", "xn---x-cja"},
           {"http://xn\uFF0D\uFF0Dls8hla/", "xn--ls8hla"},
           // An "xn--" label must be ASCII once mapped, and valid Punycode.
           {"http://xn--\u00E9/", nullptr},
           {"http://xn--ls8h\u00E9/", nullptr},
           {"http://xn---bnz.\u00E9/", nullptr},  // a delimiter in front of no basic code point
           {"http://xn--a.\u00E9/", nullptr},
           {"http://a<\u00E9/", nullptr},  // the mapping allows '<', a host does not
       }) {
    SCOPED_TRACE(c.input);
    auto url = weburl::parse(c.input);
    if (!c.host) {
      EXPECT_FALSE(url.has_value()) << url->host().value_or("");
      continue;
    }
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->host(), c.host);
  }
}

TEST(UrlParse, SerializationAndOrigin) {
  auto url = weburl::parse("HTTPS://user:pw@APP.virel.test:443/a/./b/../c?q=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://user:pw@app.virel.test/a/c?q=1#frag");
  EXPECT_EQ(weburl::serialize(*url, weburl::ExcludeFragment::Yes),
            "https://user:pw@app.virel.test/a/c?q=1");
  EXPECT_EQ(url->origin(), "https://app.virel.test");
  EXPECT_EQ(url->path(), "/a/c");
  EXPECT_EQ(url->query(), "q=1");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_TRUE(url->is_special());

  auto relative = weburl::parse("../x?y", "https://app.virel.test/a/b/c");
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->href(), "https://app.virel.test/a/x?y");

  auto opaque = weburl::parse("mailto:someone@virel.test");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->host(), std::nullopt);
  EXPECT_EQ(opaque->origin(), "null");
}

}  // namespace
