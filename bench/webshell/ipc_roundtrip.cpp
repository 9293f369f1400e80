// One admitted page command round trip (invoke of a trivial sync command to the resolved
// promise) beside the engine's bare script-message reply, both timed natively: sequential
// calls from the page, and the time between the arrivals of two calls is one round trip.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "probe_app.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 10000;
constexpr int kWarmUp = 200;

// Filled by both the `ping` handler and the floor handler, so it has to be cleared between the two
// measurements.
std::vector<Clock::time_point> g_arrivals;  // main thread

const char* const kPage = "<!doctype html><title>bench</title>";

void on_floor_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                      gpointer) {
  // Stamped before replying: the page awaits the reply before it sends the next message, so the
  // gap to the next stamp holds one full round trip.
  g_arrivals.push_back(Clock::now());
  webkit_script_message_reply_return_value(reply, jsc_value_new_null(jsc_value_get_context(value)));
}

// figures() fills the median and p99 from the gaps; measure() sets the mean afterwards.
struct Figures {
  double median_ms, p99_ms, mean_ms = 0;
};

Figures figures(const std::vector<Clock::time_point>& arrivals) {
  std::vector<double> gaps;
  // Gap i lies between arrivals i - 1 and i, so the first one kept is from arrival 200 to 201. A
  // full run of 10,201 arrivals leaves 10,000 gaps.
  for (std::size_t i = kWarmUp + 1; i < arrivals.size(); ++i) {
    gaps.push_back(
        std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
  }
  // Too few arrivals to get past the warm-up give zeros, which also keeps the indexing below in
  // range.
  if (gaps.empty()) return {0, 0};
  std::sort(gaps.begin(), gaps.end());
  // For 10,000 sorted gaps these are the elements at index 5,000 and 9,900.
  return {gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100]};
}

// Runs `loop_js` in the page and gives the gaps between the arrivals it caused.
Figures measure(const webshell::WindowHandle& window, const std::string& loop_js) {
  (void)window.with_webview([](WebKitWebView*) { g_arrivals.clear(); });
  auto start = Clock::now();
  auto done = probe::run_js(window, loop_js, std::chrono::seconds(300));
  // Unlike the median and p99, the mean is taken over the whole script run, warm-up and script
  // start included.
  double mean_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count() / (kCalls + kWarmUp);
  // A loop that ended otherwise is only reported; the figures then rest on whatever arrivals were
  // recorded.
  if (done != "done") std::fprintf(stderr, "bench: the loop ended with %s\n", done.dump().c_str());
  std::vector<Clock::time_point> arrivals;
  (void)window.with_webview([&](WebKitWebView*) { arrivals = g_arrivals; });
  Figures f = figures(arrivals);
  f.mean_ms = mean_ms;
  return f;
}

// Works on its own thread and blocks on the page, so it reaches g_arrivals through with_webview.
void run(webshell::AppHandle app, webshell::WindowHandle window) {
  if (!probe::wait_loaded(window)) {
    app.request_exit(2);
    return;
  }
  // One call more than the gaps wanted: 10,201 calls make 10,200 gaps, of which 200 are warm-up.
  const std::string n = std::to_string(kCalls + kWarmUp + 1);
  Figures invoke = measure(window, "for (let i = 0; i < " + n + "; ++i) await " + probe::kGlobal +
                                       ".core.invoke('ping', {}); return 'done';");
  Figures floor = measure(window, "for (let i = 0; i < " + n +
                                      "; ++i) await webkit.messageHandlers.floor.postMessage(i);"
                                      " return 'done';");
  std::printf("page command round trip over %d calls\n", kCalls);
  std::printf("  invoke (scheme, admitted): median %.3f ms, p99 %.3f ms, mean %.3f ms\n",
              invoke.median_ms, invoke.p99_ms, invoke.mean_ms);
  std::printf("  floor (script message reply): median %.3f ms, p99 %.3f ms, mean %.3f ms\n",
              floor.median_ms, floor.p99_ms, floor.mean_ms);
  std::printf("  median ratio %.2fx (target at most 1.5x)\n", invoke.median_ms / floor.median_ms);
  std::fflush(stdout);
  (void)window.close();
}

}  // namespace

int main() {
  webshell::AppBuilder builder(probe::make_context(kPage, {"ping"}));
  builder
      .invoke_handler([](webshell::PageCommandCall& call) {
        // False leaves any other command unhandled.
        if (call.command != "ping") return false;
        g_arrivals.push_back(Clock::now());
        // Resolves to null, like the floor handler's reply, so both paths carry an equally small
        // result.
        call.reply.resolve(nullptr);
        return true;
      })
      .setup([](const webshell::AppHandle& app) -> webshell::Result<> {
        webshell::WindowOptions options;
        options.label = "main";
        options.title = "Bench";
        auto window = app.build_window(options);
        if (!window) return std::unexpected(window.error());
        (void)window->with_webview([](WebKitWebView* view) {
          auto* ucm = webkit_web_view_get_user_content_manager(view);
          // The detail after "::" must equal the name registered below and the one the page uses
          // under messageHandlers. Connecting first means no message can arrive without a
          // listener.
          g_signal_connect(ucm, "script-message-with-reply-received::floor",
                           G_CALLBACK(on_floor_message), nullptr);
          webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor",
                                                                                 nullptr);
        });
        // run() waits for the page to load and for scripts to end; called directly, it would keep
        // set-up from returning.
        std::thread(run, app, *window).detach();
        return {};
      });
  auto app = builder.build();
  if (!app) {
    std::fprintf(stderr, "bench: %s\n", app.error().c_str());
    return 1;
  }
  app->run();
}
