// The sign-in operations on the sandbox's own keyring and the stand-in platform over HTTPS.
#include "virel/signin/operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "platform_control.h"
#include "temp_dir.h"
#include "virel/signin/record.h"
#include "virel/signin/stamp.h"
#include "virel/signin/store_lock.h"
#include "virel/signin/vault.h"

namespace virel::signin {
namespace {

using virel::test_support::TempDir;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Read as milliseconds since 1970 this lies in 2096, ahead of any present clock. Forgetting must
// then store 4'000'000'000'001, not the current time.
constexpr std::int64_t kFutureStamp = 4'000'000'000'000;

// Gives each test an empty vault entry, a fresh user with an access token and a directory of its
// own for the lock and the stamp. The vault entry and the platform are shared between tests, so
// both are cleared before use.
class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_.available() || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "needs the sandbox's keyring and stand-in platform";
    }
    platform_.reset();
    ASSERT_TRUE(delete_vault(vault_names()));
    access_ = platform_.create_user("ops-user").second;
  }
  // GoogleTest runs this even when SetUp() skipped or failed, so the result is dropped: there may
  // be no keyring to delete from.
  void TearDown() override { (void)delete_vault(vault_names()); }

  // A failed request gives an empty string, which the operations would see as blank input. Call it
  // before a fault is set on the ticket path.
  std::string ticket() {
    auto client = signin_http_client();
    return request_ticket(client, access_).value_or("");
  }

  std::vector<std::string> api_paths() const {
    std::vector<std::string> out;
    for (const auto& r : platform_.requests()) out.push_back(r["path"]);
    return out;
  }

  // A failed read and an absent record both come back as nullopt. A test that has to tell them
  // apart calls read_shared_record() itself.
  std::optional<SharedRecord> stored() const {
    auto read = read_shared_record(vault_names());
    return read ? *read : std::nullopt;
  }

  // A record of an earlier session that a failed operation must leave as it was.
  SharedRecord store_previous() const {
    // The user id differs from the "ops-user" that a successful operation stores, so an
    // overwritten record can be told from one left alone.
    const auto record = new_shared_record("earlier", std::string(24, 'p'));
    EXPECT_TRUE(write_vault(vault_names(), shared_record_to_json(*record)));
    return *record;
  }

  PlatformControl platform_;
  TempDir dir_;
  std::string access_;
};

enum class Op { Mint, Adopt };
// Access and Bogus are access tokens for minting, Ticket and SpentTicket are for adopting, and
// Blank serves both.
enum class Input { Access, Bogus, Blank, Ticket, SpentTicket };

struct JobCase {
  const char* fault_path;
  const char* fault_kind;
  Op op;
  Input input;
  std::string_view word;  // empty: success
};

TEST_F(Operations, MintAndAdoptGiveTrueOrTheirWord) {
  for (const auto& c : std::initializer_list<JobCase>{
           {nullptr, nullptr, Op::Mint, Input::Access, ""},
           {nullptr, nullptr, Op::Mint, Input::Bogus, "refused"},
           {"/api/sso/ticket", "drop", Op::Mint, Input::Access, "unavailable"},
           {"/api/sso/ticket", "short-ticket", Op::Mint, Input::Access, "bad-reply"},
           {"/api/sso/client-session", "403", Op::Mint, Input::Access, "refused"},
           {"/api/sso/client-session", "500", Op::Mint, Input::Access, "unavailable"},
           {"/api/sso/client-session", "not-json", Op::Mint, Input::Access, "bad-reply"},
           {"/api/sso/client-session", "lost-reply", Op::Mint, Input::Access, "unavailable"},
           {nullptr, nullptr, Op::Mint, Input::Blank, "bad-token"},
           {nullptr, nullptr, Op::Adopt, Input::Ticket, ""},
           {nullptr, nullptr, Op::Adopt, Input::SpentTicket, "refused"},
           {"/api/sso/client-session", "truncated", Op::Adopt, Input::Ticket, "bad-reply"},
           {nullptr, nullptr, Op::Adopt, Input::Blank, "bad-ticket"},
       }) {
    const std::string name = std::string(c.op == Op::Mint ? "mint" : "adopt");
    SCOPED_TRACE(name + " " + std::string(c.fault_kind ? c.fault_kind : "") + " " +
                 std::string(c.word));
    std::string input;
    switch (c.input) {
      case Input::Access:
        input = access_;
        break;
      case Input::Bogus:
        // Well formed enough to pass the local check: the expected word is "refused", the
        // platform's answer, and not "bad-token".
        input = std::string(32, 'b');
        break;
      case Input::Blank:
        // The ideographic space U+3000 is included, so trimming only ASCII blanks would not be
        // enough to find this input empty.
        input = " \t\u3000\n";
        break;
      case Input::Ticket:
        input = ticket();
        break;
      case Input::SpentTicket: {
        input = ticket();
        auto client = signin_http_client();
        // Redeeming the ticket once here makes the operation's own attempt the second use.
        ASSERT_TRUE(redeem_ticket(client, input));
        break;
      }
    }
    const auto previous = store_previous();
    // The requests that prepared the input must not be counted. With SpentTicket the redemption
    // above would otherwise appear beside the operation's own and break the check for repeated
    // paths.
    platform_.call("POST", "/requests/reset");
    // Set last, so that the ticket and its first redemption above are made without the fault.
    if (c.fault_path) platform_.set_fault(c.fault_path, c.fault_kind);

    // Only the operation runs while stderr is captured, because the log is compared whole: a
    // refused mint must print just "[virel-signin] mint: refused". Any extra line, or a token in
    // the text, fails the test.
    testing::internal::CaptureStderr();
    const auto done = c.op == Op::Mint ? mint_shared_record(dir_.str(), input)
                                       : adopt_shared_ticket(dir_.str(), input);
    const std::string log = testing::internal::GetCapturedStderr();

    const std::string outcome = c.word.empty() ? "shared record written" : std::string(c.word);
    EXPECT_EQ(log, "[virel-signin] " + name + ": " + outcome + "\n");
    if (c.word.empty()) {
      EXPECT_TRUE(done);
      ASSERT_TRUE(stored());
      EXPECT_EQ(stored()->user_id, "ops-user");
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().word(), c.word);
      EXPECT_EQ(stored(), previous);
    }
    // Blank input has to be turned down locally, before any exchange starts.
    if (c.input == Input::Blank) {
      EXPECT_TRUE(api_paths().empty());
    }
    // The earlier entry's session is replaced, never logged out.
    for (const auto& path : api_paths()) EXPECT_NE(path, "/api/auth/logout");
    // Each exchange reaches the platform once at most, whatever became of its reply.
    const auto paths = api_paths();
    // The set drops repeats, so equal sizes mean no path was requested twice. A mint that retried
    // after a lost reply would list three requests but only two distinct paths.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    // The lock must be released on failure as well as on success.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "device.lock"));
  }
}

enum class Entry { None, Valid, Invalid };

// `removed` is true only where a valid record was found. An invalid entry is deleted as well, but
// it is reported as no record and causes no logout request.
struct ForgetCase {
  Entry entry;
  std::optional<std::int64_t> stamp_before;
  bool removed;
};

TEST_F(Operations, ForgetSignsOutDeletesAndAdvancesTheStamp) {
  for (const auto& c : std::initializer_list<ForgetCase>{
           {Entry::None, std::nullopt, false},
           {Entry::Invalid, std::nullopt, false},
           {Entry::Valid, std::nullopt, true},
           {Entry::Valid, kFutureStamp, true},
       }) {
    SCOPED_TRACE(static_cast<int>(c.entry));
    // A fresh directory for each case, since the stamp written by one would still be there for the
    // next.
    TempDir dir;
    if (c.stamp_before) {
      std::ofstream(dir.path() / "signed-out-at") << *c.stamp_before << "\n";
    }
    std::string token;
    if (c.entry == Entry::Valid) {
      // A sign-out everywhere also ends the user's access token: each case gets a new one.
      access_ = platform_.create_user("ops-user").second;
      // The token comes from a real redemption, so the platform has a session to end and the
      // session count checked below means something.
      auto client = signin_http_client();
      auto session = redeem_ticket(client, ticket());
      ASSERT_TRUE(session);
      token = session->refresh_token;
      ASSERT_TRUE(
          write_vault(vault_names(), shared_record_to_json(*new_shared_record("ops-user", token))));
    } else if (c.entry == Entry::Invalid) {
      // Valid JSON that must still not be accepted as a record.
      ASSERT_TRUE(write_vault(vault_names(), R"({"v":2,"user_id":"u","refresh_token":"x"})"));
    }
    platform_.call("POST", "/requests/reset");
    // Taken before the call, so the new stamp may equal this time but not lie before it.
    const std::int64_t before = now_ms();

    testing::internal::CaptureStderr();
    const auto removed = forget_shared_record(dir.str());
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, c.removed);
    EXPECT_EQ(log, c.removed ? "[virel-signin] forget: record removed\n"
                             : "[virel-signin] forget: no record\n");
    auto read = read_shared_record(vault_names());
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
    // Looks at the raw entry, so an unreadable leftover is noticed too. A failed read becomes "x",
    // which has a value and therefore fails the check.
    EXPECT_FALSE(open_vault_entry(vault_names())->secret().value_or("x").has_value());
    const auto logouts = platform_.requests();
    if (c.removed) {
      ASSERT_EQ(logouts.size(), 1u);
      EXPECT_EQ(logouts[0]["path"], "/api/auth/logout");
      // The body is compared as text. nlohmann::json writes object keys in sorted order, so
      // "everywhere" comes before "refreshToken".
      EXPECT_EQ(logouts[0]["body"],
                nlohmann::json({{"everywhere", true}, {"refreshToken", token}}).dump());
      EXPECT_EQ(platform_.user("ops-user")["sessions"], 0);
    } else {
      EXPECT_TRUE(logouts.empty());
    }
    // The stamp must move forward even when the stored one is ahead of the clock; in that case it
    // grows by exactly one.
    if (c.stamp_before) {
      EXPECT_EQ(signed_out_at(dir.str()), *c.stamp_before + 1);
    } else {
      EXPECT_GE(signed_out_at(dir.str()), before);
    }
  }
}

TEST_F(Operations, ABusyStoreSendsAndChangesNothing) {
  const auto previous = store_previous();
  std::ofstream(dir_.path() / "signed-out-at") << "77\n";
  // Held until the end of the test, so none of the three operations can get the lock. The zero
  // wait is enough because nothing else uses this directory.
  auto held = acquire_store_lock(dir_.str(), 0ms);
  ASSERT_TRUE(held);
  platform_.call("POST", "/requests/reset");

  const auto started = Clock::now();
  // Run side by side, so the test takes about one lock timeout and not three in a row.
  auto mint =
      std::async(std::launch::async, [&] { return mint_shared_record(dir_.str(), access_); });
  auto adopt = std::async(std::launch::async,
                          [&] { return adopt_shared_ticket(dir_.str(), std::string(20, 't')); });
  auto forget = std::async(std::launch::async, [&] { return forget_shared_record(dir_.str()); });
  EXPECT_EQ(mint.get().error(), SigninFailure::busy());
  EXPECT_EQ(adopt.get().error(), SigninFailure::busy());
  EXPECT_EQ(forget.get().error(), SigninFailure::busy());
  // Measured after the last of the three has returned, so this bounds the longest wait.
  EXPECT_GE(Clock::now() - started, 3s);

  EXPECT_TRUE(api_paths().empty());
  EXPECT_EQ(stored(), previous);
  EXPECT_EQ(signed_out_at(dir_.str()), 77);
  // An operation that gave up must not remove the lock file of the one that holds it.
  EXPECT_TRUE(std::filesystem::exists(held->path()));
}

// Gives nullopt while the file does not exist, as before the operation has taken the lock.
// Nanoseconds are kept so that two renewals within one second still count as different.
std::optional<std::chrono::nanoseconds> modified(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
}

// A lock file counts as abandoned at 20 s, and one exchange (or the secret store) can keep the
// holder waiting about as long: the file is renewed all the while, not only between steps.
TEST_F(Operations, AHeldLockIsRenewedWhileAnExchangeWaits) {
  platform_.set_fault("/api/sso/ticket", "slow", true, {{"delay_s", 6}});
  const auto lock = dir_.path() / "device.lock";
  auto mint =
      std::async(std::launch::async, [&] { return mint_shared_record(dir_.str(), access_); });
  // An ordered set: the first element is the oldest modification time seen and the last the
  // newest.
  std::set<std::chrono::nanoseconds::rep> seen;
  // The ticket's reply comes after 6 s; everything seen before it was seen while it waited.
  for (const auto until = Clock::now() + 5500ms; Clock::now() < until;) {
    if (auto m = modified(lock)) seen.insert(m->count());
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(mint.get());
  ASSERT_GE(seen.size(), 2u);
  // Two different times could both come from the moment the lock was taken. A spread of 3.5 s
  // within the 5.5 s watched shows that renewal went on during the wait.
  EXPECT_GE(std::chrono::nanoseconds(*seen.rbegin() - *seen.begin()), 3500ms);
}

}  // namespace
}  // namespace virel::signin
