#include "speech/tts.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/os_error.h"
#include "stand_ins.h"
#include "stdin_file.h"
#include "temp_dir.h"

namespace {

using speech_test::ChildRun;
using speech_test::own_stream;
using speech_test::StandIns;
using virel::shell::tts_speak;
using Args = std::vector<std::string>;

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

class Speech : public ::testing::Test {
 protected:
  // The test's own input is a file, so that an inherited one is not mistaken for /dev/null.
  virel::test_support::TempDir input_dir_;
  // Declared after the directory that holds its file, so it is destroyed first and the directory
  // is still there until then.
  virel::test_support::StdinFromFile input_{input_dir_.path() / "stdin"};

  // The lookup runs once per command, with its output discarded.
  void expect_one_lookup() {
    auto runs = stand_ins_.which_runs();
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, Args{"spd-say"});
    EXPECT_EQ(runs[0].stdin_target, input_.path().string());
    EXPECT_EQ(runs[0].stdout_target, "/dev/null");
    EXPECT_EQ(runs[0].stderr_target, "/dev/null");
  }

  // The cancel run shares the shell's streams.
  void expect_cancel(const ChildRun& run) const {
    EXPECT_EQ(run.args, Args{"-C"});
    EXPECT_EQ(run.stdin_target, input_.path().string());
    EXPECT_EQ(run.stdout_target, own_stream(1));
    EXPECT_EQ(run.stderr_target, own_stream(2));
  }

  StandIns stand_ins_;
};

struct SpeakCase {
  const char* what;
  std::string text;
  std::optional<std::string> lang;
  float rate;
  Args want;
};

TEST_F(Speech, CancelsThenSpeaksWithTheseArguments) {
  // 400 characters but 1100 bytes: 200 of two bytes, 100 of four and 100 of three. It must arrive
  // uncut, which shows that the limit counts characters, not bytes.
  const std::string farsi = repeat("آ", 200) + repeat("😀", 100) + repeat("€", 100);
  // The language is cut at the first '-' or '_', so "pt_BR" gives "pt" and "-x" gives an empty
  // string, which is still passed on. The "--" before the text keeps a leading hyphen from being
  // read as an option.
  for (const auto& c : std::initializer_list<SpeakCase>{
           {"500 characters",
            repeat("a", 500),
            std::nullopt,
            1.0f,
            {"-r", "0", "--", repeat("a", 400)}},
           {"400 multi-byte characters", farsi, std::nullopt, 1.0f, {"-r", "0", "--", farsi}},
           {"401 four-byte characters",
            repeat("😀", 401),
            std::nullopt,
            1.0f,
            {"-r", "0", "--", repeat("😀", 400)}},
           {"untrimmed text", "  salam \n", std::nullopt, 1.0f, {"-r", "0", "--", "  salam \n"}},
           {"leading hyphen",
            "-r 100 --help",
            std::nullopt,
            1.0f,
            {"-r", "0", "--", "-r 100 --help"}},
           {"lang fa-IR", "salam", "fa-IR", 1.0f, {"-r", "0", "-l", "fa", "--", "salam"}},
           {"lang pt_BR", "ola", "pt_BR", 1.0f, {"-r", "0", "-l", "pt", "--", "ola"}},
           {"lang -x", "x", "-x", 1.0f, {"-r", "0", "-l", "", "--", "x"}},
           {"lang en", "hi", "en", 1.0f, {"-r", "0", "-l", "en", "--", "hi"}},
           {"lang empty", "hi", "", 1.0f, {"-r", "0", "-l", "", "--", "hi"}},
           {"rate 0.5", "x", std::nullopt, 0.5f, {"-r", "-50", "--", "x"}},
           {"rate 2.5", "x", std::nullopt, 2.5f, {"-r", "100", "--", "x"}},
           {"rate 1.005", "x", std::nullopt, 1.005f, {"-r", "1", "--", "x"}},
           {"rate 0.05", "x", std::nullopt, 0.05f, {"-r", "-90", "--", "x"}},
       }) {
    SCOPED_TRACE(c.what);
    stand_ins_.forget_runs();
    EXPECT_TRUE(tts_speak(c.text, c.lang, c.rate).has_value());
    // Waits for both runs, since the speaking one may still be writing its record. The cancel must
    // come first, or it would silence the new text.
    auto runs = stand_ins_.speech_runs(2);
    ASSERT_EQ(runs.size(), 2u);
    expect_cancel(runs[0]);
    EXPECT_EQ(runs[1].args, c.want);
    EXPECT_EQ(runs[1].stdin_target, input_.path().string());
    EXPECT_EQ(runs[1].stdout_target, "/dev/null");
    EXPECT_EQ(runs[1].stderr_target, "/dev/null");
    expect_one_lookup();
  }
}

TEST_F(Speech, BlankTextRunsNothingButTheLookup) {
  // Blank covers Unicode spaces as well as ASCII ones. The last text is cut to its first 400
  // characters, all spaces, before it is judged, so its "x" does not count.
  for (const std::string& text :
       {std::string(), std::string(" \t\n\r\v\f"), std::string("\u00a0\u2028\u3000\u0085\u200a"),
        repeat(" ", 400) + "x"}) {
    stand_ins_.forget_runs();
    auto reply = tts_speak(text, "fa-IR", 1.0f);
    EXPECT_TRUE(reply.has_value());
    expect_one_lookup();
    EXPECT_TRUE(stand_ins_.speech_runs().empty());
  }
}

TEST_F(Speech, WithoutTheSpeechProgramThereIsNoBackend) {
  stand_ins_.use_path(StandIns::Path::WithoutSpeechProgram);
  // Blank text gets the same error, so the lookup comes before the check for blank text.
  for (const char* text : {"salam", "   "}) {
    stand_ins_.forget_runs();
    EXPECT_EQ(tts_speak(text, std::nullopt, 1.0f), std::unexpected("no tts backend"));
    expect_one_lookup();
  }
  stand_ins_.forget_runs();
  // Stopping gives no reply to compare, so the recorded lookup is all there is to check.
  virel::shell::tts_stop();
  expect_one_lookup();
}

TEST_F(Speech, StopCancelsThroughAFreshLookup) {
  // The second call shows that the answer of the first lookup is not kept.
  for (int call = 0; call < 2; ++call) {
    stand_ins_.forget_runs();
    virel::shell::tts_stop();
    expect_one_lookup();
    // Read without waiting: the cancel run must already be complete when tts_stop() returns.
    auto runs = stand_ins_.speech_runs();
    ASSERT_EQ(runs.size(), 1u);
    expect_cancel(runs[0]);
  }
}

TEST_F(Speech, AFailedStartRepliesTheSystemError) {
  // The lookup reports success although no `spd-say` is in that directory, so the failure comes
  // from starting the program and carries the system's own error.
  stand_ins_.use_path(StandIns::Path::WhichAlwaysFinds);
  EXPECT_EQ(tts_speak("salam", std::nullopt, 1.0f),
            std::unexpected("No such file or directory (os error 2)"));
}

TEST(TtsRateNumber, MapsPageRatesToTheSpeechProgramsScale) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct RateCase {
    float rate;
    int want;
  };
  // The result is the percentage above or below normal speed, held between -90 and 100, with NaN
  // treated as normal. The row 1.005 depends on the order of the arithmetic: times 100 in float it
  // becomes 100.5, which rounds to 1 above 100, while subtracting 1 first leaves just under 0.5
  // and would give 0.
  for (auto c : std::initializer_list<RateCase>{
           {1.0f, 0},
           {0.5f, -50},
           {2.0f, 100},
           {2.5f, 100},
           {inf, 100},
           {0.1f, -90},
           {0.05f, -90},
           {0.0f, -90},
           {-1.0f, -90},
           {-inf, -90},
           {1.005f, 1},
           {1.5f, 50},
           {std::nanf(""), 0},
       }) {
    EXPECT_EQ(virel::shell::tts_rate_number(c.rate), c.want) << c.rate;
  }
}

TEST(OsErrorText, NamesTheSystemMessageAndCode) {
  EXPECT_EQ(virel::shell::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(virel::shell::os_error_text(EACCES), "Permission denied (os error 13)");

  // Built on the stack around string literals, so these must not be passed to g_error_free(). A
  // spawn error is translated to its errno value, here EACCES, and its own message is dropped; an
  // error of another domain keeps its message.
  GError spawn{G_SPAWN_ERROR, G_SPAWN_ERROR_ACCES, const_cast<char*>("Failed to execute")};
  EXPECT_EQ(virel::shell::os_error_text(spawn), "Permission denied (os error 13)");
  GError other{G_IO_ERROR, G_IO_ERROR_FAILED, const_cast<char*>("Something else")};
  EXPECT_EQ(virel::shell::os_error_text(other), "Something else");
}

}  // namespace
