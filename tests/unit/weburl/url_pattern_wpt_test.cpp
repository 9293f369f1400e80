// Runs the web-platform-tests URL Pattern data through the compiler and the matcher: compiled
// component strings, test() results and the groups of each component.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "url_pattern_exec.h"
#include "weburl/url_pattern.h"
#include "wpt_data.h"

namespace {

using nlohmann::json;
using weburl::Component;

constexpr const char* kComponentNames[] = {"protocol", "username", "password", "hostname",
                                           "port",     "pathname", "search",   "hash"};

weburl::PatternInit init_from(const json& obj) {
  weburl::PatternInit init;
  auto take = [&](const char* key, std::optional<std::string>& field) {
    if (obj.contains(key)) field = obj[key].get<std::string>();
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

bool is_unsupported(const weburl::PatternError& e) {
  return e.message.starts_with("regular-expression groups are not supported");
}

// The component string the data expects when it does not spell it out.
std::string default_component(const json& entry, const char* component) {
  static const std::map<std::string, std::vector<std::string>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  const json& pattern = entry["pattern"];
  std::optional<weburl::Url> base;
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
    base = *weburl::parse(pattern[0]["baseURL"].get<std::string>());
  } else if (pattern.size() > 1 && pattern[1].is_string()) {
    base = *weburl::parse(pattern[1].get<std::string>());
  }
  std::string name = component;
  if (entry.contains("exactly_empty_components")) {
    for (const json& c : entry["exactly_empty_components"]) {
      if (c == name) return "";
    }
  }
  if (!pattern.empty() && pattern[0].is_object()) {
    if (pattern[0].contains(name) && !pattern[0][name].get<std::string>().empty()) {
      return pattern[0][name];
    }
    for (const std::string& earlier : kEarlier.at(name)) {
      if (pattern[0].contains(earlier)) return "*";
    }
  }
  if (base && name != "username" && name != "password") {
    if (name == "protocol") return base->scheme();
    if (name == "hostname") return base->host().value_or("");
    if (name == "port") return base->port() ? std::to_string(*base->port()) : "";
    if (name == "pathname") return base->path();
    if (name == "search") return base->query().value_or("");
    if (name == "hash") return base->fragment().value_or("");
  }
  return "*";
}

TEST(UrlPatternWpt, UrlPatternTestData) {
  json data = read_wpt_data("urlpatterntestdata.json");
  int ran = 0, passed = 0, skipped_syntax = 0, skipped_shape = 0;
  for (const json& entry : data) {
    SCOPED_TRACE("entry: " + entry.dump());
    const json& args = entry["pattern"];
    // A pattern init together with a separate base address, or an init input with a base:
    // calls that this library does not offer.
    if ((args.size() > 1 && args[0].is_object() && args[1].is_string()) ||
        (entry.contains("inputs") && entry["inputs"].size() > 1 &&
         entry["inputs"][0].is_object())) {
      ++skipped_shape;
      continue;
    }
    weburl::PatternOptions options;
    for (const json& a : args) {
      if (a.is_object() && a.contains("ignoreCase")) options.ignore_case = a["ignoreCase"];
    }
    weburl::PatternErrorOr<weburl::UrlPattern> pattern = std::unexpected(weburl::PatternError{});
    if (args.empty()) {
      pattern = weburl::UrlPattern::create(weburl::PatternInit{});
    } else if (args[0].is_object()) {
      pattern = weburl::UrlPattern::create(init_from(args[0]), options);
    } else {
      std::optional<std::string> base;
      if (args.size() > 1 && args[1].is_string()) base = args[1].get<std::string>();
      pattern = weburl::UrlPattern::create(args[0].get<std::string>(), base, options);
    }
    if (!pattern && is_unsupported(pattern.error())) {
      ++skipped_syntax;
      continue;
    }
    ++ran;
    if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
      EXPECT_FALSE(pattern.has_value());
      if (!pattern) ++passed;
      continue;
    }
    if (!pattern) {
      ADD_FAILURE() << "did not compile: " << pattern.error().message;
      continue;
    }
    std::string diffs;
    for (size_t i = 0; i < weburl::kComponentCount; ++i) {
      const char* name = kComponentNames[i];
      std::string want = entry.contains("expected_obj") && entry["expected_obj"].contains(name)
                             ? entry["expected_obj"][name].get<std::string>()
                             : default_component(entry, name);
      std::string got = pattern->component(static_cast<Component>(i));
      if (got != want)
        diffs += std::string(name) + " pattern: got \"" + got + "\" want \"" + want + "\"\n";
    }
    if (entry.contains("expected_match") && entry["expected_match"] != "error") {
      const json& inputs = entry["inputs"];
      std::optional<weburl::PatternMatch> match;
      bool tested;
      if (inputs.empty() || inputs[0].is_object()) {
        weburl::PatternInit input = inputs.empty() ? weburl::PatternInit{} : init_from(inputs[0]);
        match = weburl::UrlPatternAccess::exec(*pattern, input);
        tested = weburl::UrlPatternAccess::test(*pattern, input);
      } else {
        std::optional<std::string> base;
        if (inputs.size() > 1) base = inputs[1].get<std::string>();
        match = weburl::UrlPatternAccess::exec(*pattern, inputs[0].get<std::string>(), base);
        tested = pattern->test(inputs[0].get<std::string>(), base);
      }
      const json& want = entry["expected_match"];
      if (tested != !want.is_null()) diffs += "test() gave " + std::to_string(tested) + "\n";
      if (match.has_value() != !want.is_null())
        diffs += "exec() matched " + std::to_string(match.has_value()) + "\n";
      if (match && want.is_object()) {
        for (size_t i = 0; i < weburl::kComponentCount; ++i) {
          const char* name = kComponentNames[i];
          json expected;
          if (want.contains(name)) {
            expected = want[name];
          } else {
            expected = {{"input", ""}, {"groups", json::object()}};
            bool exactly_empty = false;
            if (entry.contains("exactly_empty_components")) {
              for (const json& c : entry["exactly_empty_components"]) exactly_empty |= c == name;
            }
            if (!exactly_empty) expected["groups"]["0"] = "";
          }
          json got = {{"input", (*match)[i].input}, {"groups", json::object()}};
          for (const auto& [group, value] : (*match)[i].groups) {
            got["groups"][group] = value ? json(*value) : json(nullptr);
          }
          if (got != expected)
            diffs +=
                std::string(name) + " match: got " + got.dump() + " want " + expected.dump() + "\n";
        }
      }
    }
    if (diffs.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << diffs;
    }
  }
  std::printf(
      "urlpatterntestdata.json: %d ran, %d passed, %d skipped for regular-expression groups, %d "
      "skipped for call shapes not offered\n",
      ran, passed, skipped_syntax, skipped_shape);
}

}  // namespace
