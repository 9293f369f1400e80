// Reads the web-platform-tests data files that the suites run.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

// Pages hand the parser scalar values only: a lone surrogate in the data reaches it as U+FFFD.
inline std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&](size_t i, unsigned lo, unsigned hi) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    unsigned v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
    return v >= lo && v <= hi;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out.append(text, i, 12);
      i += 11;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\ufffd";
      i += 5;
    } else {
      out.append(text, i, 2);
      ++i;
    }
  }
  return out;
}

inline nlohmann::json read_wpt_data(const std::string& name) {
  std::ifstream in(std::string(WEBURL_TEST_DATA) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}
