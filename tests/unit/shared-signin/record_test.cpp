/*
 * Pins down the text form of the shared sign-in record and the rules for its fields. Reading is
 * tested with a table of texts, writing with one exact string that must read back as an equal
 * record, and creation with user ids and tokens at and just past their limits. The reading and
 * creating tests expect the same bounds: 1 to 64 bytes for the user id and 16 to 4096 for the
 * token.
 */
#include "virel/signin/record.h"

#include <gtest/gtest.h>

#include <string>

namespace virel::signin {
namespace {

// The shortest token accepted, so a case that uses it can fail only for another reason.
const std::string kToken16(16, 'T');

std::string object(const std::string& members) { return "{" + members + "}"; }

// Inserts v as raw JSON, so that cases can pass 1.0 or a quoted "1". The user id and token are
// quoted but not escaped, so they must not hold quotes or backslashes. The braces are left to
// object, which lets cases append further members.
std::string members(const std::string& v, const std::string& user, const std::string& token) {
  return "\"v\":" + v + ",\"user_id\":\"" + user + "\",\"refresh_token\":\"" + token + "\"";
}

// updated_at is compared only for usable records; where a usable case leaves it out, 0 is
// expected.
struct ReadCase {
  const char* name;
  std::string text;
  bool usable;
  std::int64_t updated_at = 0;
};

TEST(SharedRecordText, ReadsOnlyValidRecords) {
  const std::string ok = members("1", "u-1_A", kToken16);
  // A record may be an object with its keys in any order, or an array of v, user id, token and an
  // optional stamp. Unknown keys are skipped, but a repeated key spoils the record even when it is
  // unknown. White space may surround the value; a byte-order mark or further text may not. v has
  // to be the integer 1, so 1.0 is refused, and a stamp one past the int64 maximum is refused, not
  // wrapped.
  for (const auto& c : std::initializer_list<ReadCase>{
           {"object with stamp", object(ok + ",\"updated_at\":42"), true, 42},
           {"updated_at absent counts as 0", object(ok), true, 0},
           {"negative stamp", object(ok + ",\"updated_at\":-5"), true, -5},
           {"extra key skipped", object(ok + ",\"x\":{\"deep\":[1,2]},\"updated_at\":7"), true, 7},
           {"trailing white space", object(ok) + " \n\t", true, 0},
           {"key order free",
            "{\"refresh_token\":\"" + kToken16 + "\",\"user_id\":\"u\",\"v\":1,\"updated_at\":3}",
            true, 3},
           {"array of four", "[1,\"u\",\"" + kToken16 + "\",9]", true, 9},
           {"array of three", "[1,\"u\",\"" + kToken16 + "\"]", true, 0},
           {"array of two", "[1,\"u\"]", false},
           {"array of five", "[1,\"u\",\"" + kToken16 + "\",9,0]", false},
           {"same key twice", object(ok + ",\"v\":1"), false},
           {"extra key twice", object(ok + ",\"x\":1,\"x\":2"), false},
           {"trailing text", object(ok) + "x", false},
           {"leading byte-order mark", "\xEF\xBB\xBF" + object(ok), false},
           {"leading white space", " \n" + object(ok), true, 0},
           {"two values", object(ok) + object(ok), false},
           {"v missing", "{\"user_id\":\"u\",\"refresh_token\":\"" + kToken16 + "\"}", false},
           {"user_id missing", "{\"v\":1,\"refresh_token\":\"" + kToken16 + "\"}", false},
           {"token missing", "{\"v\":1,\"user_id\":\"u\"}", false},
           {"v = 2", object(members("2", "u", kToken16)), false},
           {"v = 256", object(members("256", "u", kToken16)), false},
           {"v = -1", object(members("-1", "u", kToken16)), false},
           {"v = 1.0", object(members("1.0", "u", kToken16)), false},
           {"v as text", object(members("\"1\"", "u", kToken16)), false},
           {"updated_at as text", object(ok + ",\"updated_at\":\"1\""), false},
           {"updated_at null", object(ok + ",\"updated_at\":null"), false},
           {"updated_at past int64", object(ok + ",\"updated_at\":9223372036854775808"), false},
           {"updated_at at int64 max", object(ok + ",\"updated_at\":9223372036854775807"), true,
            INT64_MAX},
           {"user id of 64 bytes", object(members("1", std::string(64, 'u'), kToken16)), true},
           {"user id of 65 bytes", object(members("1", std::string(65, 'u'), kToken16)), false},
           {"user id empty", object(members("1", "", kToken16)), false},
           {"user id with dot", object(members("1", "a.b", kToken16)), false},
           {"user id with space", object(members("1", "a b", kToken16)), false},
           {"token of 15 bytes", object(members("1", "u", std::string(15, 'T'))), false},
           {"token of 4096 bytes", object(members("1", "u", std::string(4096, 'T'))), true},
           {"token of 4097 bytes", object(members("1", "u", std::string(4097, 'T'))), false},
           {"token with percent", object(members("1", "u", kToken16 + "%")), false},
           {"token with full alphabet", object(members("1", "u", "aZ09+-./=_~aaaaaa")), true},
           {"escaped key",
            "{\"\\u0076\":1,\"user_id\":\"u\",\"refresh_token\":\"" + kToken16 + "\"}", true},
           {"bare number", "1", false},
           {"empty text", "", false},
           {"not JSON", "{v:1}", false},
       }) {
    const auto record = shared_record_from_json(c.text);
    EXPECT_EQ(record.has_value(), c.usable) << c.name;
    // An unexpected record has already been reported above, and its stamp would have nothing to be
    // compared with.
    if (record && c.usable) {
      EXPECT_EQ(record->updated_at, c.updated_at) << c.name;
    }
  }
}

TEST(SharedRecordText, WritesCompactMembersInOrderAndReadsBack) {
  const SharedRecord record{1, "user_7", "abc+/=.~-_0123456789", 1735600000123};
  // The text is compared byte for byte, so member order and the absence of spaces are fixed. The
  // token holds every punctuation mark of the alphabet, and none of them may come out escaped.
  const auto text = shared_record_to_json(record);
  EXPECT_EQ(text,
            "{\"v\":1,\"user_id\":\"user_7\",\"refresh_token\":\"abc+/=.~-_0123456789\","
            "\"updated_at\":1735600000123}");
  EXPECT_EQ(shared_record_from_json(text), record);
}

// Input for one creation and whether a record must come of it.
struct NewCase {
  std::string user_id;
  std::string token;
  bool made;
};

TEST(NewSharedRecord, TestsUserIdAndToken) {
  for (const auto& c : std::initializer_list<NewCase>{
           {"u", kToken16, true},
           {std::string(64, 'a'), std::string(4096, 'b'), true},
           {"", kToken16, false},
           {std::string(65, 'a'), kToken16, false},
           {"a/b", kToken16, false},
           {"u", std::string(15, 'b'), false},
           {"u", std::string(4097, 'b'), false},
           {"u", kToken16 + " ", false},
       }) {
    // The stamp comes from the clock inside the call, so it cannot be predicted. It is bracketed
    // by one reading before the call and one after it.
    const auto before = now_ms();
    const auto record = new_shared_record(c.user_id, c.token);
    // Stops the test on a mismatch; past this line an empty record is an expected refusal.
    ASSERT_EQ(record.has_value(), c.made) << c.user_id << " / " << c.token.size();
    if (!record) continue;
    EXPECT_EQ(record->v, 1);
    EXPECT_EQ(record->user_id, c.user_id);
    EXPECT_EQ(record->refresh_token, c.token);
    EXPECT_GE(record->updated_at, before);
    EXPECT_LE(record->updated_at, now_ms());
  }
}

TEST(TokenAlphabet, AcceptsOnlyTheTokenBytes) {
  // The empty text passes because only the bytes are judged here; the minimum length is a separate
  // rule of the record.
  EXPECT_TRUE(token_alphabet_ok(""));
  EXPECT_TRUE(token_alphabet_ok("AZaz09+-./=_~"));
  // The fifth text is one accented letter in UTF-8, two bytes outside ASCII.
  for (const char* bad : {"a b", "a%b", "a\nb", "a\"b", "\xc3\xa9", "a,b", "a:b"}) {
    EXPECT_FALSE(token_alphabet_ok(bad)) << bad;
  }
}

}  // namespace
}  // namespace virel::signin
