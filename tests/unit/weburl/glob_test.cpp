// Window-label globs.
#include "weburl/glob.h"

#include <gtest/gtest.h>

namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(Glob, MatchesLabels) {
  for (auto c : std::initializer_list<GlobCase>{
           {"main", "main", true},
           {"main", "Main", false},
           {"main", "mainx", false},
           {"main", "xmain", false},
           {"main", "", false},
           {"virel-battle-*", "virel-battle-", true},
           {"virel-battle-*", "virel-battle-x", true},
           {"virel-battle-*", "virel-battle", false},
           {"virel-battle-*", "Virel-battle-x", false},
           {"private-*", "private-", true},
           {"private-*", "private-window-2", true},
           {"private-*", "private", false},
           {"private-*", "main", false},
           {"*", "", true},
           {"*", "anything", true},
           {"a*b*c", "abc", true},
           {"a*b*c", "aXbYc", true},
           {"a*b*c", "acb", false},
           {"a*ba", "aba", true},
           {"ab*ba", "aba", false},
           {"**", "x", true},
       }) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.label);
    weburl::Glob glob = weburl::Glob::compile(c.pattern);
    EXPECT_EQ(glob.matches(c.label), c.matches);
    EXPECT_EQ(glob.source(), c.pattern);
  }
}

}  // namespace
