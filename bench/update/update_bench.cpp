// One 1 MiB installer chunk as the page sends it (base64, no line breaks): the shell's
// decode, append and progress payload, beside `base64 -d` writing the same bytes to a file.
// The 100 MiB runs give the rates of a whole upload, with base64's start-up spread thin.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "update/update_download.h"
#include "update/update_progress.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using virel::shell::append_chunk;
using virel::shell::begin_download;
using virel::shell::update_progress_json;
using virel::shell::UpdateSlot;

// Counted in decoded bytes: 1,048,576 of them become 1,398,104 base64 characters, the last two
// being '=' padding.
constexpr std::size_t kChunk = 1 << 20;
constexpr int kChunksPerUpload = 100;

// The fixed seed yields the same bytes on each run, so timings stay comparable. GLib allocates the
// text, hence the copy into `out` before g_free.
std::string base64_of_random(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937 random(seed);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

// Encoded once and shared by the shell benchmarks; shell_chunks fetches it before its loop, so
// encoding is not timed.
const std::string& chunk_text() {
  static const std::string text = base64_of_random(kChunk, 1);
  return text;
}

// Owns a fresh temporary directory and deletes it with its contents when the benchmark function
// returns.
class Scratch {
 public:
  Scratch() {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and `pattern` then
    // holds the real directory name.
    std::string pattern = (fs::temp_directory_path() / "update-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Scratch() {
    // With an error code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs `base64 -d IN > OUT` to its end.
void base64_d(const fs::path& in, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is the child's standard output. O_TRUNC empties the file left by the previous
  // iteration.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string input = in.string();
  char* argv[] = {const_cast<char*>("base64"), const_cast<char*>("-d"), input.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "base64", &actions, nullptr, argv, environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A decode that was killed or exited non-zero must not count as a timing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void shell_chunks(benchmark::State& state, int chunks_per_iteration) {
  Scratch scratch;
  UpdateSlot slot;
  const std::string& text = chunk_text();
  int in_file = 0;
  for (auto _ : state) {
    // A fresh download now and then, so the file stays the size of an upload.
    if (in_file + chunks_per_iteration > kChunksPerUpload) {
      // With one chunk per iteration the 101st finds 100 + 1 > 100 and starts over; with 100
      // chunks each iteration after the first does.
      state.PauseTiming();
      in_file = 0;
      state.ResumeTiming();
    }
    // Runs with the timer on, so opening the download is part of the measured cost.
    if (in_file == 0 && !begin_download(slot, "Setup.exe", 0, scratch.path())) std::abort();
    for (int i = 0; i < chunks_per_iteration; ++i) {
      auto progress = append_chunk(slot, text);
      if (!progress) std::abort();
      benchmark::DoNotOptimize(update_progress_json(*progress));
    }
    in_file += chunks_per_iteration;
  }
  // Counts decoded bytes, as base64_d_chunks does, so the two rates can be compared directly.
  state.SetBytesProcessed(state.iterations() * chunks_per_iteration * static_cast<int64_t>(kChunk));
}

void base64_d_chunks(benchmark::State& state, int chunks) {
  Scratch scratch;
  const auto in = scratch.path() / "in.b64";
  {
    // The inner block closes the file, and so flushes it, before the first child process reads it.
    std::ofstream file(in, std::ios::binary);
    const std::string text = base64_of_random(chunks * kChunk, 1);
    file << text;
  }
  for (auto _ : state) base64_d(in, scratch.path() / "out");
  state.SetBytesProcessed(state.iterations() * chunks * static_cast<int64_t>(kChunk));
}

void BM_ShellChunk(benchmark::State& state) { shell_chunks(state, 1); }
void BM_Base64dChunk(benchmark::State& state) { base64_d_chunks(state, 1); }
void BM_ShellUpload100MiB(benchmark::State& state) { shell_chunks(state, kChunksPerUpload); }
void BM_Base64d100MiB(benchmark::State& state) { base64_d_chunks(state, kChunksPerUpload); }

BENCHMARK(BM_ShellChunk)->Unit(benchmark::kMillisecond)->UseRealTime();
// The decoding happens in a child process, whose work this process's own CPU time would miss;
// wall-clock time covers it, and the shell runs use the same clock.
BENCHMARK(BM_Base64dChunk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShellUpload100MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64d100MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
