#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "scoped_env.h"

// Recording stand-ins on PATH: an `spd-say` that writes down its arguments, and a `which` that
// writes down that it ran and then does the real lookup.
namespace speech_test {

struct ChildRun {
  std::vector<std::string> args;
  std::string stdin_target, stdout_target, stderr_target;
};

class StandIns {
 public:
  StandIns();
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  enum class Path { WithSpeechProgram, WithoutSpeechProgram, WhichAlwaysFinds };
  void use_path(Path path);

  // The runs recorded so far; waits until `at_least` of them are complete (or a few seconds).
  std::vector<ChildRun> speech_runs(std::size_t at_least = 0) const;
  std::vector<ChildRun> which_runs() const;
  void forget_runs() const;
  void remove_speech_program() const;

 private:
  std::filesystem::path root_;
  virel::test_support::ScopedEnv env_;  // PATH, put back when the stand-ins go
};

// Where this process's own standard stream `fd` leads, as a child that inherits it sees it.
std::string own_stream(int fd);

}  // namespace speech_test
