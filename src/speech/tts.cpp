#include "speech/tts.h"

#include <gio/gio.h>
#include <glib_owners.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "dispatch/os_error.h"

namespace virel::shell {
namespace {

constexpr std::size_t kMaxSpokenChars = 400;
constexpr const char* kSpeechProgram = "spd-say";

enum class Output { Inherit, Discard };

// Starts a program found in PATH; standard input is always the shell's own.
std::expected<glib::Ptr<GSubprocess>, std::string> start(const std::vector<std::string>& args,
                                                         Output output) {
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  // GLib gives a child /dev/null for input unless told to pass the shell's own on.
  auto flags = output == Output::Discard
                   ? static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_INHERIT |
                                                   G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                   G_SUBPROCESS_FLAGS_STDERR_SILENCE)
                   : G_SUBPROCESS_FLAGS_STDIN_INHERIT;
  glib::ErrorPtr error;
  glib::Ptr<GSubprocess> child{g_subprocess_newv(argv.data(), flags, glib::out(error))};
  if (!child) return std::unexpected(os_error_text(*error));
  return child;
}

// Runs a program to its end; true when it exited with status 0.
bool run_to_end(const std::vector<std::string>& args, Output output) {
  auto child = start(args, output);
  if (!child) return false;
  glib::ErrorPtr error;  // a failed wait counts as a failed run
  bool waited = g_subprocess_wait(child->get(), nullptr, glib::out(error));
  return waited && g_subprocess_get_successful(child->get());
}

void cancel_speech(const std::string& program) { run_to_end({program, "-C"}, Output::Inherit); }

// Cuts by characters, never inside one, so the speech program gets valid text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_blank(std::string_view text) {
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    if (!is_white_space(c)) return false;
    at = g_utf8_next_char(at);
  }
  return true;
}

// The language option takes the bare language of a tag such as "fa-IR" or "pt_BR".
std::string language_part(const std::string& lang) {
  return lang.substr(0, lang.find_first_of("-_"));
}

// Only the main thread asks, so plain flags do.
bool availability_probed = false;
bool speech_available = false;

}  // namespace

std::optional<std::string> find_speech_program() {
  if (!run_to_end({"which", kSpeechProgram}, Output::Discard)) return std::nullopt;
  return std::string(kSpeechProgram);
}

bool tts_available() {
  if (!availability_probed) {
    speech_available = find_speech_program().has_value();
    availability_probed = true;
  }
  return speech_available;
}

void tts_stop() {
  if (auto program = find_speech_program()) cancel_speech(*program);
}

std::expected<void, std::string> tts_speak(std::string_view text, std::optional<std::string> lang,
                                           float rate) {
  auto program = find_speech_program();
  if (!program) return std::unexpected("no tts backend");
  std::string spoken(first_chars(text, kMaxSpokenChars));
  if (is_blank(spoken)) return {};
  cancel_speech(*program);

  std::vector<std::string> args{*program, "-r", std::to_string(tts_rate_number(rate))};
  if (lang) {
    args.push_back("-l");
    args.push_back(language_part(*lang));
  }
  // The text may begin with a hyphen; it is still text.
  args.push_back("--");
  args.push_back(std::move(spoken));
  // Speech runs on its own; GLib reaps the child when it ends.
  auto child = start(args, Output::Discard);
  if (!child) return std::unexpected(child.error());
  return {};
}

int tts_rate_number(float rate) {
  if (std::isnan(rate)) return 0;
  float r = std::min(std::max(rate, 0.1f), 2.0f);
  // Scaled first and offset after, so that 1.005 maps to 1 as the page expects: the product rounds
  // up to 100.5, where (r - 1) * 100 would stay just below one half. The volatile keeps the product
  // a float even where a fused multiply-add is at hand.
  volatile float scaled = r * 100.0f;
  float x = scaled - 100.0f;
  // Halves round away from zero; the clamp above keeps the result within -90..100.
  return std::clamp(static_cast<int>(std::round(x)), -100, 100);
}

}  // namespace virel::shell
