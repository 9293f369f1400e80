/*
 * Rebuilds the expected text from the script sources on disk and compares it with the embedded
 * one, so a stale embedding fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "page_scripts.h"

namespace {

std::string read_source(const char* name) {
  // A file that cannot be opened reads as empty, which the assertions below catch.
  std::ifstream in(std::string(PAGE_SCRIPTS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageScriptsText, IsTheBridgeThenTheGuardByteForByte) {
  std::string bridge = read_source("desktop-bridge.js");
  const std::string placeholder = "@VIREL_PLATFORM_DOMAIN@";
  auto at = bridge.find(placeholder);
  ASSERT_NE(at, std::string::npos);
  // Replaces the first placeholder only; a second one would fail the test.
  bridge.replace(at, placeholder.size(), PLATFORM_DOMAIN);
  const std::string guard = read_source("scope-guard.js");
  ASSERT_FALSE(guard.empty());

  EXPECT_EQ(virel::shell::page_scripts_text(), bridge + guard);
  EXPECT_EQ(virel::shell::page_scripts_text().find("@VIREL_"), std::string::npos);
}

}  // namespace
