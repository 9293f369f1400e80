// Against the sandbox's own gnome-keyring on its private session bus.
#include "virel/signin/vault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "temp_dir.h"
#include "virel/signin/record.h"

namespace virel::signin {
namespace {

using virel::test_support::TempDir;

const char* kSecretTool = "/usr/bin/secret-tool";

// secret-tool as a user would run it, the secret on standard input.
int secret_tool_store(const std::string& secret) {
  // The secret travels through a file rather than the command text, so the shell never interprets
  // its bytes, which need not even be UTF-8.
  TempDir dir;
  const auto input = dir.path() / "secret";
  // The stream is a temporary that closes at the end of this statement, so the bytes are on file
  // before the shell opens it.
  std::ofstream(input, std::ios::binary) << secret;
  const std::string command = std::string(kSecretTool) +
                              " store --label test xdg:schema org.freedesktop.Secret.Generic "
                              "service virel.desktop.signin username shared < " +
                              input.string();
  // This is the wait status from std::system, not a plain exit code; callers compare it with 0,
  // which means that the command ran and succeeded.
  return std::system(command.c_str());
}

// A nonzero exit becomes nullopt, which the tests read as no entry. The output comes back
// untouched, so comparing it with the written JSON also shows that nothing was added to the
// secret.
std::optional<std::string> secret_tool_lookup() {
  ChildProcess child(
      {kSecretTool, "lookup", "service", "virel.desktop.signin", "username", "shared"});
  const std::string out = child.output();
  if (child.exit_code() != 0) return std::nullopt;
  return out;
}

// Every test here works on the one entry that vault_names() gives, so it is deleted both before
// and after each test. Tests that ran at the same time on one keyring would disturb each other.
class Vault : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and keeps the test body from running, but TearDown still
    // runs, without a bus address. That is one case where its delete may fail, and its result is
    // dropped.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs the sandbox's keyring";
    ASSERT_TRUE(delete_vault(vault_names()));
  }
  void TearDown() override { (void)delete_vault(vault_names()); }
};

TEST_F(Vault, WriteThenReadGivesTheSameRecord) {
  // The "+/=" ending checks that such characters in a token survive both the JSON and the store.
  const auto record = new_shared_record("user-1", std::string(40, 'r') + "+/=");
  ASSERT_TRUE(record);
  ASSERT_TRUE(write_vault(vault_names(), shared_record_to_json(*record)));
  const auto read = read_shared_record(vault_names());
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, record);

  // A second write replaces the entry rather than adding one.
  const auto rotated = new_shared_record("user-1", std::string(40, 's'));
  ASSERT_TRUE(write_vault(vault_names(), shared_record_to_json(*rotated)));
  EXPECT_EQ(*read_shared_record(vault_names()), rotated);
}

TEST_F(Vault, NoEntryIsNoneAndDeletingItSucceeds) {
  // The result has two layers: the outer one says whether the store could be read, the inner one
  // whether it held a usable record. No entry is therefore a success with an empty inside, and
  // deleting what is not there succeeds too.
  const auto read = read_shared_record(vault_names());
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_FALSE(*read);
  EXPECT_TRUE(delete_vault(vault_names()));
}

TEST_F(Vault, SharesTheEntryWithSecretTool) {
  // Written by hand rather than with shared_record_to_json, so the reader is checked against fixed
  // text and not only against its own writer.
  const std::string text = "{\"v\":1,\"user_id\":\"u9\",\"refresh_token\":\"" +
                           std::string(20, 'k') + "\",\"updated_at\":5}";
  ASSERT_EQ(secret_tool_store(text), 0);
  const auto read = read_shared_record(vault_names());
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->user_id, "u9");
  EXPECT_EQ((*read)->updated_at, 5);

  const auto record = new_shared_record("shell-user", std::string(16, 'z'));
  ASSERT_TRUE(write_vault(vault_names(), shared_record_to_json(*record)));
  EXPECT_EQ(secret_tool_lookup(), shared_record_to_json(*record));

  ASSERT_TRUE(delete_vault(vault_names()));
  EXPECT_EQ(secret_tool_lookup(), std::nullopt);
}

TEST_F(Vault, InvalidRecordReadsAsNoneAndStays) {
  // This entry differs from the readable one above in two ways: "v" is 2 and "updated_at" is
  // absent. Reading it gives no record and no error, and must not delete it, as the lookup at the
  // end confirms.
  ASSERT_TRUE(write_vault(vault_names(), "{\"v\":2,\"user_id\":\"u\",\"refresh_token\":\"" +
                                             std::string(16, 'k') + "\"}"));
  const auto read = read_shared_record(vault_names());
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
  EXPECT_TRUE(secret_tool_lookup().has_value());
}

TEST_F(Vault, SecretThatIsNotUtf8IsAFailure) {
  // These two bytes are not valid UTF-8. Unlike a well-formed text that is no valid record, they
  // make the read itself fail.
  ASSERT_EQ(secret_tool_store("\xff\xfe"), 0);
  const auto read = read_shared_record(vault_names());
  ASSERT_FALSE(read);
  EXPECT_FALSE(read.error().text.empty());
}

// libsecret keeps its connection per process, so the store's absence is tried in a child of
// this suite with another bus address. The child runs the test below.
TEST(VaultUnreachableChild, StoreFailsRatherThanFindingNothing) {
  // In an ordinary run of the whole suite this variable is unset, so the test does its work only
  // when expect_store_failure_with_bus starts it.
  if (!std::getenv("VIREL_VAULT_CHILD")) GTEST_SKIP() << "runs as a child of the next test";
  const auto read = read_shared_record(vault_names());
  ASSERT_FALSE(read) << "expected a failure";
  EXPECT_FALSE(read.error().text.empty());
  EXPECT_FALSE(write_vault(vault_names(), "{}"));
  EXPECT_FALSE(delete_vault(vault_names()));
  // The parent looks for this line, because a child that skipped the test, or whose filter matched
  // nothing, would also exit with 0.
  std::printf("child checked the store: %s\n", read.error().text.c_str());
}

void expect_store_failure_with_bus(const std::string& address) {
  // /proc/self/exe is this same test program. The filter names only the child suite, so the child
  // does not run the VaultUnreachable tests and start children of its own.
  ChildProcess child({"/proc/self/exe", "--gtest_filter=VaultUnreachableChild.*"},
                     {{"VIREL_VAULT_CHILD", "1"}, {"DBUS_SESSION_BUS_ADDRESS", address}});
  const std::string out = child.output();
  EXPECT_EQ(child.exit_code(), 0) << out;
  EXPECT_NE(out.find("child checked the store"), std::string::npos) << out;
}

TEST(VaultUnreachable, NoBusIsAFailureNotNoEntry) {
  TempDir dir;
  // Nothing ever creates this socket in the fresh directory, so the connection to the bus itself
  // fails.
  expect_store_failure_with_bus("unix:path=" + (dir.path() / "no-bus").string());
}

TEST(VaultUnreachable, BusWithoutSecretServiceIsAFailureNotNoEntry) {
  TempDir dir;
  // A bus of its own, configured like the sandbox's: no service activation, so nothing answers.
  const Daemon bus({"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                    std::string("--config-file=") + SIGNIN_SESSION_BUS_CONFIG,
                    "--address=unix:path=" + (dir.path() / "bus").string()});
  ASSERT_TRUE(bus.started());
  // The daemon makes its socket in its own time, so this waits up to 500 times 10 ms, about 5 s.
  // Without the wait the child could meet a missing socket and merely repeat the previous test.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir.path() / "bus"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "bus"));
  expect_store_failure_with_bus("unix:path=" + (dir.path() / "bus").string());
}

}  // namespace
}  // namespace virel::signin
