// Its own program: the availability answer is kept for the life of the process.
#include <gtest/gtest.h>

#include "speech/tts.h"
#include "stand_ins.h"

namespace {

TEST(TtsAvailable, LooksUpOncePerProcess) {
  speech_test::StandIns stand_ins;
  EXPECT_TRUE(virel::shell::tts_available());
  EXPECT_TRUE(virel::shell::tts_available());
  EXPECT_EQ(stand_ins.which_runs().size(), 1u);

  stand_ins.remove_speech_program();
  EXPECT_TRUE(virel::shell::tts_available());
  EXPECT_EQ(stand_ins.which_runs().size(), 1u);
  // The other commands look again each time.
  EXPECT_EQ(virel::shell::tts_speak("salam", std::nullopt, 1.0f),
            std::unexpected("no tts backend"));
  EXPECT_EQ(stand_ins.which_runs().size(), 2u);
}

}  // namespace
