// Reads the web-platform-tests data files that the suites run.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

inline nlohmann::json read_wpt_data(const std::string& name) {
  std::ifstream in(std::string(WEBURL_TEST_DATA) + "/" + name);
  return nlohmann::json::parse(in);
}
