// The parts of the layer that need no display: state, event names, run time, embedded files.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <webshell/app.h>
#include <webshell/builder.h>
#include <webshell/context.h>
#include <webshell/runtime.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "events.h"

namespace webshell {
namespace {

TEST(StateMap, InsertKeepsTheFirstValueOfAType) {
  StateMap state;
  EXPECT_EQ(state.get<int>(), nullptr);
  EXPECT_TRUE(state.insert(std::make_shared<int>(1)));
  // The refused insert leaves the stored 1 in place. Values are kept by type, so the string does
  // not collide with the int, and get gives a null pointer for a type that was never stored.
  EXPECT_FALSE(state.insert(std::make_shared<int>(2)));
  EXPECT_TRUE(state.insert(std::make_shared<std::string>("other type")));
  EXPECT_EQ(*state.get<int>(), 1);
  EXPECT_EQ(*state.get<std::string>(), "other type");
}

TEST(EventNames, LettersDigitsAndFourMarks) {
  struct Case {
    const char* name;
    bool valid;
  };
  for (auto c : std::initializer_list<Case>{
           {"virel://update-progress", true},
           {"a_b:c/d-e", true},
           {"Z9", true},
           {"", false},
           {"with space", false},
           {"dot.ted", false},
           {"quote\"", false},
           {"\xd9\x88", false},  // a non-ASCII letter
           {"semi;colon", false},
       }) {
    SCOPED_TRACE(c.name);
    // The plain test and the one that returns an error must agree on each name, including the
    // empty one.
    EXPECT_EQ(is_valid_event_name(c.name), c.valid);
    EXPECT_EQ(check_event_name(c.name).has_value(), c.valid);
  }
}

TEST(Runtime, SpawnRunsOnAWorker) {
  std::atomic<bool> ran{false};
  std::thread::id worker;
  std::mutex m;
  std::condition_variable cv;
  // The job writes the id under the mutex, and the test reads it after the wait has taken the
  // mutex again, so the read cannot race with the write.
  runtime::spawn([&] {
    std::lock_guard lock(m);
    worker = std::this_thread::get_id();
    ran = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return ran.load(); }));
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(Runtime, BlockingJobsGiveTheirValueOrNothing) {
  EXPECT_EQ(runtime::spawn_blocking([] { return 42; }).wait(), 42);
  // An exception in the job does not reach the caller; wait gives an empty value instead.
  EXPECT_EQ(runtime::spawn_blocking([]() -> int { throw std::runtime_error("no"); }).wait(),
            std::nullopt);
}

TEST(Runtime, BlockingJobsDoNotStarveTasks) {
  // Hold more blocking jobs than there are task workers; a task must still run.
  std::atomic<bool> release{false};
  std::vector<runtime::JoinHandle<int>> held;
  for (int i = 0; i < 32; ++i) {
    held.push_back(runtime::spawn_blocking([&] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }));
  }
  // Shared with the task, so the promise still exists if the task runs only after the wait below
  // has timed out.
  auto task_ran = std::make_shared<std::promise<void>>();
  auto done = task_ran->get_future();
  runtime::spawn([task_ran] { task_ran->set_value(); });
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The jobs hold a reference to release, so they must all end before this function does. The
  // check above is an EXPECT so that a failure still gets here.
  release = true;
  for (auto& h : held) EXPECT_EQ(h.wait(), 0);
}

std::vector<std::uint8_t> compress(std::string_view text) {
  // Sized for the worst case first. The encoder then sets size to the bytes it really wrote, and
  // the buffer is cut to that.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, ServesOnlyStoredPathsDecompressed) {
  const std::string page = "<!doctype html><title>stub</title>" + std::string(40000, 'x');
  auto stored = compress(page);
  // The first half of a valid stream: decoding starts but cannot finish, and get must give nothing
  // instead of partial text.
  std::vector<std::uint8_t> corrupt(stored.begin(), stored.begin() + stored.size() / 2);
  EmbeddedAssets assets({{"/index.html", stored}, {"/broken.html", corrupt}});
  EXPECT_EQ(assets.get("/index.html"), page);
  // Paths must match exactly: the leading slash is required, and "/" does not stand for the index
  // page.
  for (const char* path : {"index.html", "/", "", "/index.htm", "/other.js", "/broken.html"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(assets.get(path), std::nullopt);
  }
}

TEST(AppBuilder, RefusesAnIconWhosePixelsDoNotFit) {
  // 2 x 2 RGBA pixels need 2 x 2 x 4 = 16 bytes, so 12 is too short.
  static const std::uint8_t pixels[12] = {};
  ApplicationContext context;
  context.default_window_icon = {pixels, 2, 2};
  auto app = AppBuilder(std::move(context)).build();
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "the default window icon has 12 bytes for 2 x 2 RGBA pixels");
}

TEST(AppBuilder, FailsAsAValueWithoutADisplay) {
  // Both variables have to go, since GTK could otherwise still open a display through the other
  // one. The change affects the whole process, including tests that run after this one.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto app = AppBuilder(ApplicationContext{}).build();
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "cannot open a display for GTK (DISPLAY is unset)");
}

}  // namespace
}  // namespace webshell
