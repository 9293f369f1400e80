/*
 * Starts programs for tests with posix_spawn. ChildProcess edits the environment and captures
 * standard output, while Daemon runs a server in the background and discards what it prints. Both
 * start the program in the constructor and wait for it in the destructor, so no zombie is left. A
 * failed start throws nothing: it leaves the process id at -1, which exit_code() and started()
 * report.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace virel::signin {

// A program started at once, with some environment variables changed (none: removed), whose
// standard output is read when asked for.
class ChildProcess {
 public:
  // argv needs at least the program's path, because posix_spawn does not search PATH.
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::optional<std::string>>& env = {}) {
    // Merging in a map makes a changed variable replace the inherited one instead of appearing
    // twice.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      // Splits at the first equals sign, so "A=b=c" keeps "b=c" as its value.
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
      if (value) {
        merged[name] = *value;
      } else {
        merged.erase(name);
      }
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : merged) env_text.push_back(name + "=" + value);
    // These hold pointers into the strings, so they are filled only once the string vectors are
    // complete; later growth could move the text.
    std::vector<char*> envp, args;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    int fds[2];
    // Without a pipe nothing is started: output() stays empty and exit_code() gives -1.
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now; left open, it would keep read() in output() from
    // ever meeting the end of the data.
    out_ = fds[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Waits for the child to end by itself, so one that never does blocks here.
  ~ChildProcess() { (void)output(); }

  // Everything the child wrote, once it has ended.
  const std::string& output() {
    // out_ also marks whether the output is still to be collected; later calls return the stored
    // text.
    if (out_ >= 0) {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(out_, buffer, sizeof buffer)) > 0) text_.append(buffer, n);
      ::close(out_);
      out_ = -1;
      // Waiting comes after reading: a child with more output than the pipe holds would block on
      // its write and never end.
      if (pid_ > 0) ::waitpid(pid_, &status_, 0);
    }
    return text_;
  }

  // -1 stands both for a child that never started and for one ended by a signal.
  int exit_code() {
    output();
    return pid_ > 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = 0;
  std::string text_;
};

// A server for one test: output discarded, stopped (TERM) and waited for when the value goes.
class Daemon {
 public:
  explicit Daemon(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  ~Daemon() {
    // Needed before kill(), where -1 would address every process the caller may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Says only that the process was created, not that the server is ready to answer.
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace virel::signin
