/*
 * Builds a temporary directory of small shell scripts that stand in for `which` and `spd-say`, and
 * points PATH at one of three variants. Every script run appends a record to a log file, and the
 * readers parse that log back into ChildRun values. The logs are the only link between the child
 * processes and the test, so a test clears them before each case and may have to wait for a child
 * to finish writing.
 */
#include "stand_ins.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace speech_test {
namespace fs = std::filesystem;
namespace {

// Each run appends: the argument count, the arguments, then where fds 0, 1 and 2 lead, each
// ended by a NUL byte, so that any text survives.
std::string recorder(const fs::path& log, const std::string& then) {
  return "#!/bin/sh\n"
         "s0=$(/usr/bin/readlink /proc/$$/fd/0)\n"
         "s1=$(/usr/bin/readlink /proc/$$/fd/1)\n"
         "s2=$(/usr/bin/readlink /proc/$$/fd/2)\n"
         "printf '%s\\0' \"$#\" \"$@\" \"$s0\" \"$s1\" \"$s2\" >> '" +
         log.string() + "'\n" + then + "\n";
}

void write_program(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement. A file still open for writing could
  // not be executed.
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<ChildRun> read_runs(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> fields;
  // Only fields ended by a NUL are taken, so a half-written last one is left out. A missing log
  // reads as empty and gives no runs.
  for (std::size_t at = 0, end; (end = data.find('\0', at)) != std::string::npos; at = end + 1) {
    fields.push_back(data.substr(at, end - at));
  }
  std::vector<ChildRun> runs;
  for (std::size_t i = 0; i < fields.size();) {
    std::size_t count = std::stoul(fields[i]);
    // A record takes its count field, that many arguments and three targets: with one argument,
    // five fields from i on.
    if (i + 1 + count + 3 > fields.size()) break;  // still being written
    ChildRun run;
    run.args.assign(fields.begin() + i + 1, fields.begin() + i + 1 + count);
    run.stdin_target = fields[i + 1 + count];
    run.stdout_target = fields[i + 2 + count];
    run.stderr_target = fields[i + 3 + count];
    runs.push_back(std::move(run));
    i += 1 + count + 3;
  }
  return runs;
}

}  // namespace

StandIns::StandIns() {
  std::string pattern = (fs::temp_directory_path() / "speech-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* dir : {"with", "without", "finds"}) fs::create_directory(root_ / dir);
  // The same lookup script goes into two directories. Its answer differs only because `spd-say`
  // stands next to it in one of them.
  const std::string which = recorder(root_ / "which.log", "exec /usr/bin/which \"$@\"");
  write_program(root_ / "with" / "which", which);
  write_program(root_ / "without" / "which", which);
  write_program(root_ / "finds" / "which", recorder(root_ / "which.log", "exit 0"));
  write_program(root_ / "with" / "spd-say", recorder(root_ / "spd-say.log", "exit 0"));
  use_path(Path::WithSpeechProgram);
}

StandIns::~StandIns() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void StandIns::use_path(Path path) {
  // The real `which` is a shell script that needs nothing from PATH, so only the stand-ins and
  // the system directories are there; no speech program of the machine can be found.
  std::string value;
  switch (path) {
    case Path::WithSpeechProgram:
      value = (root_ / "with").string();
      break;
    case Path::WithoutSpeechProgram:
      value = (root_ / "without").string();
      break;
    case Path::WhichAlwaysFinds:
      value = (root_ / "finds").string();
      break;
  }
  env_.set("PATH", value);
}

std::vector<ChildRun> StandIns::speech_runs(std::size_t at_least) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto runs = read_runs(root_ / "spd-say.log");
  // A speaking child may still be running when the command has returned, so the log is read again
  // until enough complete runs are there. On timeout the shorter list is returned and the caller's
  // size check fails.
  while (runs.size() < at_least && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runs = read_runs(root_ / "spd-say.log");
  }
  return runs;
}

std::vector<ChildRun> StandIns::which_runs() const { return read_runs(root_ / "which.log"); }

void StandIns::forget_runs() const {
  // Removing a log that does not exist is not an error, so this may be called before anything has
  // run.
  fs::remove(root_ / "spd-say.log");
  fs::remove(root_ / "which.log");
}

void StandIns::remove_speech_program() const { fs::remove(root_ / "with" / "spd-say"); }

std::string own_stream(int fd) {
  std::error_code error;
  auto target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? "" : target.string();
}

}  // namespace speech_test
