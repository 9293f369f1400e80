#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

// The desktop's speech program, `spd-say`, when `which` finds it in PATH.
std::optional<std::string> find_speech_program();

// Whether speech is available; looked up once per process. Main thread only.
bool tts_available();

// Cancels all current speech. Never fails.
void tts_stop();

// Speaks the first 400 characters of text through the speech program, replacing what it was
// saying. Fails with "no tts backend" or the system's text for a failed start.
std::expected<void, std::string> tts_speak(std::string_view text, std::optional<std::string> lang,
                                           float rate);

// The speech program's rate option for a page rate: 1.0 is 0, 0.5 is -50, 2.0 is 100.
int tts_rate_number(float rate);

}  // namespace virel::shell
