// Runs the web-platform-tests address data through the parser: every entry, every component.
#include <gtest/gtest.h>

#include <string>

#include "weburl/url.h"
#include "wpt_data.h"

namespace {

using nlohmann::json;

std::string host_with_port(const weburl::Url& url) {
  std::string out = url.host().value_or("");
  if (url.port()) out += ":" + std::to_string(*url.port());
  return out;
}

std::string prefixed(const std::optional<std::string>& value, char prefix) {
  if (!value || value->empty()) return "";
  return prefix + *value;
}

TEST(UrlWpt, UrlTestData) {
  json data = read_wpt_data("urltestdata.json");
  int ran = 0, passed = 0;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    std::string input = entry["input"];
    ++ran;
    SCOPED_TRACE("input: " + input + "  base: " + entry["base"].dump());
    std::expected<weburl::Url, weburl::ParseError> url =
        entry["base"].is_null() ? weburl::parse(input)
                                : weburl::parse(input, entry["base"].get<std::string>());
    if (entry.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      if (!url) ++passed;
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed: " << url.error().message;
      continue;
    }
    std::string diffs;
    auto check = [&](const char* name, const std::string& got, const json& want) {
      if (got != want.get<std::string>()) {
        diffs += std::string(name) + ": got \"" + got + "\" want " + want.dump() + "\n";
      }
    };
    check("href", url->href(), entry["href"]);
    check("protocol", url->scheme() + ":", entry["protocol"]);
    check("username", url->username(), entry["username"]);
    check("password", url->password(), entry["password"]);
    check("host", host_with_port(*url), entry["host"]);
    check("hostname", url->host().value_or(""), entry["hostname"]);
    check("port", url->port() ? std::to_string(*url->port()) : "", entry["port"]);
    check("pathname", url->path(), entry["pathname"]);
    check("search", prefixed(url->query(), '?'), entry["search"]);
    check("hash", prefixed(url->fragment(), '#'), entry["hash"]);
    if (entry.contains("origin")) check("origin", url->origin(), entry["origin"]);
    if (diffs.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << diffs;
    }
  }
  std::printf("urltestdata.json: %d ran, %d passed\n", ran, passed);
}

// Runs host test data through the host parser the way a page does: as the host of an address.
void run_host_data(const char* file) {
  json data = read_wpt_data(file);
  int ran = 0, passed = 0;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    std::string input = entry["input"];
    if (input.empty()) continue;  // "https:///x" would test the path, not the host
    ++ran;
    SCOPED_TRACE(std::string(file) + " input: " + input);
    auto url = weburl::parse("https://" + input + "/x");
    if (entry["output"].is_null()) {
      EXPECT_FALSE(url.has_value()) << "parsed with host " << url->host().value_or("");
      if (!url) ++passed;
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed: " << url.error().message;
      continue;
    }
    EXPECT_EQ(url->host(), entry["output"].get<std::string>());
    if (url->host() == entry["output"].get<std::string>()) ++passed;
  }
  std::printf("%s: %d ran, %d passed\n", file, ran, passed);
}

TEST(UrlWpt, ToAscii) { run_host_data("toascii.json"); }

TEST(UrlWpt, IdnaTestV2) { run_host_data("IdnaTestV2.json"); }

}  // namespace
