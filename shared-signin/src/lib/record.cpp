/*
 * Makes, checks, writes and reads the shared sign-in record. New and stored records pass the same
 * user id and token tests, so what is written from a new record can be read back. Reading streams
 * the JSON through RecordSax, which first collects the members as typed slots and judges their
 * types and ranges only at the end, in record(). Every failure gives none, without a reason.
 */
#include "virel/signin/record.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace virel::signin {
namespace {

// Lengths are in bytes and the limits inclusive: tokens of 16 and 4096 bytes pass, 15 and 4097
// fail.
constexpr std::size_t kTokenMin = 16;
constexpr std::size_t kTokenMax = 4096;
constexpr std::size_t kUserIdMax = 64;

// Compares plain ranges, so unlike std::isalnum the answer does not depend on the locale.
bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool user_id_ok(std::string_view id) {
  return !id.empty() && id.size() <= kUserIdMax && std::all_of(id.begin(), id.end(), [](char c) {
    return is_alnum(c) || c == '_' || c == '-';
  });
}

bool token_ok(std::string_view token) {
  return token.size() >= kTokenMin && token.size() <= kTokenMax && token_alphabet_ok(token);
}

// One top-level member of the stored text, as far as the record needs to know it.
struct Slot {
  // The parser reports 5 as Unsigned and -5 as Signed. Absent and Other must stay apart: a missing
  // updated_at becomes 0, but one of the wrong type spoils the record.
  enum class Kind { Absent, Signed, Unsigned, String, Other } kind = Kind::Absent;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  std::string text;

  static Slot other() { return Slot{Kind::Other, 0, 0, {}}; }
};

// Reads the four record members from either the object or the array form. Only the top level
// is looked at; nested values are skipped. Stops at the first thing that makes the text
// unusable, such as a key given twice or a fifth array element.
class RecordSax {
 public:
  using json = nlohmann::json;

  // Null counts as a value of the wrong type, not as a missing member. As with the other
  // callbacks, returning false stops the parser.
  bool null() { return value(Slot::other()); }
  bool boolean(bool) { return value(Slot::other()); }
  bool number_integer(json::number_integer_t v) {
    return value(Slot{Slot::Kind::Signed, v, 0, {}});
  }
  bool number_unsigned(json::number_unsigned_t v) {
    return value(Slot{Slot::Kind::Unsigned, 0, v, {}});
  }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Slot::other()); }
  bool string(json::string_t& s) { return value(Slot{Slot::Kind::String, 0, 0, std::move(s)}); }
  bool binary(json::binary_t&) { return value(Slot::other()); }

  bool start_object(std::size_t) { return open(Form::Object); }
  bool start_array(std::size_t) { return open(Form::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    // Keys inside nested objects may repeat, or share a record member's name, without effect.
    if (depth_ != 1) return true;
    // Unknown names go into the set too, so giving one of them twice also makes the text unusable.
    if (!keys_.insert(k).second) return fail();
    static constexpr std::array<std::string_view, 4> kNames = {"v", "user_id", "refresh_token",
                                                               "updated_at"};
    const auto it = std::find(kNames.begin(), kNames.end(), k);
    // With -1, value() drops whatever follows an unknown name.
    current_ = it == kNames.end() ? -1 : static_cast<int>(it - kNames.begin());
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return fail();
  }

  std::optional<SharedRecord> record() const;

 private:
  enum class Form { None, Object, Array };

  bool fail() {
    unusable_ = true;
    return false;
  }

  // The outermost container sets the form. A nested one is first stored as a single Other value of
  // its parent, and then the greater depth hides its contents: in [1,"u",[2]] the inner array
  // fills the third slot and the 2 is ignored.
  bool open(Form form) {
    if (depth_ == 0) {
      form_ = form;
    } else if (!value(Slot::other())) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  // depth_ counts the open containers, so 1 means a direct member of the record.
  bool value(Slot slot) {
    if (depth_ == 0) return fail();  // a bare scalar is no record
    if (depth_ > 1) return true;
    if (form_ == Form::Object) {
      if (current_ >= 0) slots_[current_] = std::move(slot);
      return true;
    }
    // count_ is also the next index to fill; without this test a fifth element would be written
    // past the array.
    if (count_ == slots_.size()) return fail();
    slots_[count_++] = std::move(slot);
    return true;
  }

  Form form_ = Form::None;
  int depth_ = 0;
  int current_ = -1;
  std::size_t count_ = 0;
  std::set<std::string> keys_;
  std::array<Slot, 4> slots_;
  bool unusable_ = false;
};

std::optional<SharedRecord> RecordSax::record() const {
  if (unusable_ || form_ == Form::None) return std::nullopt;
  // Both forms fill the slots in this order: by name for an object, by position for an array.
  const auto& [v, user_id, token, updated_at] = slots_;
  // Three elements are enough, because updated_at may be left out in either form.
  if (form_ == Form::Array && count_ < 3) return std::nullopt;
  if (v.kind == Slot::Kind::Absent || user_id.kind == Slot::Kind::Absent ||
      token.kind == Slot::Kind::Absent) {
    return std::nullopt;
  }
  SharedRecord record;
  // The range test must come before the narrowing: 257 cast to 8 bits is 1 and would pass the
  // version test below.
  if (v.kind != Slot::Kind::Unsigned || v.unsigned_value > 255) return std::nullopt;
  record.v = static_cast<std::uint8_t>(v.unsigned_value);
  if (user_id.kind != Slot::Kind::String || token.kind != Slot::Kind::String) return std::nullopt;
  record.user_id = user_id.text;
  record.refresh_token = token.text;
  switch (updated_at.kind) {
    case Slot::Kind::Absent:
      record.updated_at = 0;
      break;
    case Slot::Kind::Signed:
      record.updated_at = updated_at.signed_value;
      break;
    case Slot::Kind::Unsigned:
      // Larger values do not fit the signed field and are refused rather than turned negative.
      if (updated_at.unsigned_value >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
      }
      record.updated_at = static_cast<std::int64_t>(updated_at.unsigned_value);
      break;
    default:
      return std::nullopt;
  }
  if (record.v != 1 || !user_id_ok(record.user_id) || !token_ok(record.refresh_token)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

bool token_alphabet_ok(std::string_view token) {
  return std::all_of(token.begin(), token.end(), [](char c) {
    return is_alnum(c) || std::string_view("+-./=_~").find(c) != std::string_view::npos;
  });
}

std::optional<SharedRecord> new_shared_record(std::string user_id, std::string refresh_token) {
  // Both tests run before the strings are moved from.
  if (!user_id_ok(user_id) || !token_ok(refresh_token)) return std::nullopt;
  return SharedRecord{.v = 1,
                      .user_id = std::move(user_id),
                      .refresh_token = std::move(refresh_token),
                      .updated_at = now_ms()};
}

std::string shared_record_to_json(const SharedRecord& record) {
  // ordered_json keeps the order of insertion, so these assignments fix the member order; plain
  // json would sort the names.
  nlohmann::ordered_json j;
  j["v"] = record.v;
  j["user_id"] = record.user_id;
  j["refresh_token"] = record.refresh_token;
  j["updated_at"] = record.updated_at;
  // Valid records never need the replacement; it only keeps a hand-made one from throwing.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SharedRecord> shared_record_from_json(std::string_view text) {
  // The parser skips a leading byte-order mark; the record is one JSON value and nothing else,
  // so a text that starts with one is unusable, as it is for every other reader of the entry.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  RecordSax sax;
  try {
    // False means that a callback stopped the parse or that the text is not exactly one JSON
    // value; trailing text counts as an error.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &sax)) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  // A finished parse proves only the JSON well formed; the record's own rules are applied here.
  return sax.record();
}

}  // namespace virel::signin
