// The layer in a real WebKitGTK window: page commands from page script through the real
// transport, admission, replies from any thread, events, frames and window operations. The
// tests run on a thread of their own while the main thread runs the application's loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "probe_app.h"

using probe::invoke;
using probe::PageValue;
using probe::run_js;
using webshell::Json;

namespace {

// The head script runs while the document is still being parsed, so it records whether the
// initialization script came before it. The sandboxed frame has allow-scripts but not
// allow-same-origin, which gives it an opaque origin. It fetches only when it gets a message, and
// it posts its answer with '*' because an opaque origin cannot be named as a target.
const char* const kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<script>window.__first_script_saw_init = window.__init_ran === true;</script>
</head><body>
<iframe id="same" srcdoc="<p>same origin</p>"></iframe>
<iframe id="sandboxed" sandbox="allow-scripts" srcdoc="<script>
  addEventListener('message', async () => {
    let answer;
    try {
      const r = await fetch('ipc://localhost/echo', {method: 'POST', body: '{}'});
      answer = {status: r.status, text: await r.text()};
    } catch (e) { answer = {error: String(e)}; }
    parent.postMessage(answer, '*');
  });
</script>"></iframe>
</body></html>)HTML";

// Command names given to make_context in main. A name outside the list, such as not_in_the_table,
// is refused by the ACL. A name in the list that nothing implements, such as not_handled or
// plugin:tray|new, passes the ACL and ends as "not found". The tests tell these two outcomes
// apart, so keep such entries even though no code answers them.
const std::vector<std::string> kKeys = {"echo",
                                        "not_handled",
                                        "from_worker",
                                        "drop",
                                        "args",
                                        "hold",
                                        "throws",
                                        "plugin:tray|new",
                                        "plugin:event|listen",
                                        "plugin:event|unlisten",
                                        "plugin:event|emit",
                                        "plugin:event|emit_to",
                                        "plugin:event|no_such",
                                        "plugin:app|name",
                                        "plugin:app|version",
                                        "plugin:app|identifier",
                                        "plugin:app|layer_version",
                                        "plugin:app|supports_multiple_windows",
                                        "plugin:app|bundle_type",
                                        "plugin:app|register_listener",
                                        "plugin:app|remove_listener",
                                        "plugin:app|app_hide"};

// Two by two RGBA pixels: red, green, blue, half-transparent white.
const std::uint8_t kIcon[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

// Both globals are written in the setup callback before it starts the thread that reads them, so
// the tests use them without a lock.
webshell::AppHandle* g_app = nullptr;
std::optional<webshell::WindowHandle> g_main;

std::mutex g_held_mutex;  // guards g_held
// Filled by the hold command on the application's thread and answered later by the test thread,
// after the window it came from has been destroyed.
webshell::ReplySlot g_held;

std::string origin_of(const webshell::PageCommandCall& call) {
  if (call.grants.empty()) return "none";
  const auto& origin = call.grants.front()->origin;
  return origin.kind == webshell::GrantOrigin::Kind::Local ? "local" : origin.pattern_text;
}

// Returning true claims the command, whether or not the reply slot has been answered yet.
// Returning false makes the page see "Command ... not found".
bool handle(webshell::PageCommandCall& call) {
  if (call.command == "echo") {
    // std::get throws if the payload does not hold Json, so echo is meant for calls with JSON
    // arguments, not for a bytes payload.
    call.reply.resolve(
        Json{{"command", call.command},
             {"args", std::get<Json>(call.payload)},
             {"window", call.window ? call.window->label() : ""},
             {"webview", call.webview_label},
             {"origin", origin_of(call)},
             {"grants", call.grants.size()},
             {"main_thread", g_main_context_is_owner(g_main_context_default()) != 0}});
    return true;
  }
  if (call.command == "from_worker") {
    // The slot moves into the job, so handle can return at once and the answer comes later from a
    // worker. The lambda is mutable because a captured slot would otherwise be const.
    webshell::runtime::spawn([reply = std::move(call.reply)]() mutable {
      reply.resolve(Json{{"on_main", g_main_context_is_owner(g_main_context_default()) != 0}});
    });
    return true;
  }
  // Claims the call but leaves the slot unanswered. The page then gets "command dropped without a
  // reply" instead of a promise that never settles.
  if (call.command == "drop") return true;
  // The page sees only "Command throws failed"; the exception's own text is not passed on.
  if (call.command == "throws") throw std::runtime_error("boom");
  if (call.command == "args") {
    // The result holds either the string or a finished rejection text, which covers a missing key,
    // a value of another type and a bytes payload.
    auto text = webshell::require_string(call, "text");
    if (!text) {
      call.reply.reject(text.error());
    } else {
      // Answers with the length alone, so a 16 MiB argument can be checked without sending it
      // back. The length is in bytes, which equals the page's character count because the tests
      // send ASCII here.
      call.reply.resolve(text->size());
    }
    return true;
  }
  if (call.command == "hold") {
    // The slot is polled from the test thread, so the move has to happen under the lock.
    std::lock_guard lock(g_held_mutex);
    g_held = std::move(call.reply);
    return true;
  }
  return false;
}

// Mirrors what invoke gives for a rejected call: an object with the single key err. A resolved
// call has the key ok instead.
PageValue err(const std::string& text) { return PageValue{{"err", text}}; }

// args is a JavaScript expression, not JSON. That is what allows entries such as new
// Uint8Array([1, 2]) or 'x'.repeat(16 << 20).
struct CallCase {
  const char* command;
  const char* args;
  PageValue want;
};

TEST(PageCommands, AdmittedCallsReachTheHandlerWithTheCallersIdentity) {
  auto got = invoke(*g_main, "echo", R"({n: 1, s: "ü"})");
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  EXPECT_EQ(got["ok"]["command"], "echo");
  // The ü shows that text outside ASCII survives the way from page script to the handler and back.
  EXPECT_EQ(got["ok"]["args"], (PageValue{{"n", 1}, {"s", "ü"}}));
  EXPECT_EQ(got["ok"]["window"], "main");
  EXPECT_EQ(got["ok"]["webview"], "main");
  EXPECT_EQ(got["ok"]["origin"], "local");
  EXPECT_EQ(got["ok"]["grants"], 1);
  // Handlers run on the thread that owns the default main context, although this test waits on
  // another thread.
  EXPECT_EQ(got["ok"]["main_thread"], true);
}

TEST(PageCommands, RepliesAndRejectionTexts) {
  // The first three rows stop at the ACL and never reach handle. remote_only is among them because
  // its grant does not cover the local page. The next three pass the ACL but have no
  // implementation. The remaining rows are claimed by handle. The large argument is 16 << 20 =
  // 16777216 characters, and its length comes back as a number.
  for (const auto& c : std::initializer_list<CallCase>{
           {"not_in_the_table", "{}", err("Command not_in_the_table not allowed by ACL")},
           {"plugin:window|close", "{}", err("Command plugin:window|close not allowed by ACL")},
           {"remote_only", "{}", err("Command remote_only not allowed by ACL")},
           {"not_handled", "{}", err("Command not_handled not found")},
           {"plugin:tray|new", "{}", err("Command plugin:tray|new not found")},
           {"plugin:event|no_such", "{}", err("Command plugin:event|no_such not found")},
           {"drop", "{}", err("command dropped without a reply")},
           {"throws", "{}", err("Command throws failed")},
           {"args", "{}",
            err("invalid args `text` for command `args`: command args missing "
                "required key text")},
           {"args", "{text: 7}",
            err("invalid args `text` for command `args`: invalid type: "
                "integer `7`, expected a string")},
           {"args", "new Uint8Array([1, 2])",
            err("invalid args `text` for command `args`: command args expected a value for key "
                "text but the IPC call used a bytes payload")},
           {"args", "{text: 'x'.repeat(16 << 20)}", PageValue{{"ok", 16 << 20}}},
           {"from_worker", "{}", PageValue{{"ok", {{"on_main", false}}}}},
       }) {
    SCOPED_TRACE(c.command + std::string(" ") + c.args);
    EXPECT_EQ(invoke(*g_main, c.command, c.args), c.want);
  }
}

TEST(PageCommands, ManyCallsAtOnceEachGetTheirOwnReply) {
  // Every third call is answered by a worker and the others on the main thread, so replies may
  // finish in any order. Each args call sends as many characters as its index: call 7 must get 7
  // back. Promise.all keeps the order of the calls, so a reply given to the wrong call shows up as
  // a mismatch.
  auto got = run_js(*g_main, R"JS(
    const calls = [];
    for (let i = 0; i < 300; ++i) {
      calls.push(i % 3 == 0 ? __PROBE__.core.invoke('from_worker', {})
                            : __PROBE__.core.invoke('args', {text: 'x'.repeat(i)}));
    }
    const replies = await Promise.all(calls);
    return replies.every((r, i) => i % 3 == 0 ? r.on_main === false : r === i);)JS");
  EXPECT_EQ(got, true);
}

// These requests use fetch directly, so they can have shapes that the page API's invoke would not
// send.
TEST(PageCommands, MalformedRequestsGetAClearError) {
  struct Case {
    const char* fetch;
    PageValue want;
  };
  // A plain string body is sent as text/plain, so '{' gets as far as the JSON parser. A missing
  // body, an untyped Blob and FormData all fail on the content type before that. The escaped name
  // decodes to plugin:event|emit. The last body is (64 << 20) + 1 = 67108865 bytes, one more than
  // the limit allows.
  for (const auto& c : std::initializer_list<Case>{
           {"fetch('ipc://localhost/echo', {method: 'POST', body: '{'})",
            {{400, "invalid request: the body of echo is not JSON"}}},
           {"fetch('ipc://localhost/echo', {method: 'POST'})",
            {{400, "invalid request: the body of echo must be sent as text/plain"}}},
           {"fetch('ipc://localhost/echo', {method: 'POST', body: new Blob(['{}'])})",
            {{400, "invalid request: the body of echo must be sent as text/plain"}}},
           {"fetch('ipc://localhost/echo', {method: 'POST', body: new FormData()})",
            {{400, "invalid request: the body of echo must be sent as text/plain"}}},
           {"fetch('ipc://localhost/echo', {method: 'POST', body: new Blob(['{}'], "
            "{type: 'image/png'})})",
            {{400, "invalid request: the body of echo must be sent as text/plain"}}},
           {"fetch('ipc://localhost/not_in_the_table', {method: 'POST', body: new Blob(['{}'], "
            "{type: 'text/plain'})})",
            {{400, "Command not_in_the_table not allowed by ACL"}}},
           {"fetch('ipc://localhost/echo')",
            {{400, "invalid request: page commands are sent with POST"}}},
           {"fetch('ipc://localhost/', {method: 'POST', body: '{}'})",
            {{400, "invalid request: no command"}}},
           {"fetch('ipc://localhost/plugin%3Aevent%7Cemit', {method: 'POST', body: "
            "'{\"event\": \"deep\", \"payload\": ' + '['.repeat(1e6) + ']'.repeat(1e6) + '}'})",
            {{400, "invalid request: the body of plugin:event|emit nests deeper than 512 levels"}}},
           {"fetch('ipc://localhost/echo', {method: 'POST', body: 'x'.repeat((64 << 20) + 1)})",
            {{400, "invalid request: the body is larger than 64 MiB"}}},
       }) {
    SCOPED_TRACE(c.fetch);
    // The doubled braces in the table build an array within an array, so the script wraps its
    // status and text twice to match.
    auto got = run_js(*g_main, "const r = await " + std::string(c.fetch) +
                                   "; return [[r.status, await r.text()]];");
    EXPECT_EQ(got, c.want);
  }
  // Brackets inside strings do not count; 512 levels are fine.
  EXPECT_EQ(run_js(*g_main, R"JS(
    const body = '{"text": "[[\\"{", "n": ' + '['.repeat(511) + ']'.repeat(511) + '}';
    const r = await fetch('ipc://localhost/args',
                          {method: 'POST', body, headers: {'Content-Type': 'text/plain'}});
    return [r.status, await r.text()];)JS"),
            PageValue::parse(R"([200, "4"])"));
  // The shell is still there and answering.
  EXPECT_TRUE(invoke(*g_main, "echo").contains("ok"));
}

TEST(Frames, AnIframeIsJudgedByItsOwnOrigin) {
  // The listener is added before 'go' is posted, so the answer cannot be missed, and once removes
  // it after the first message. The refusal arrives as a readable response with status 400, so the
  // frame's fetch resolves and its catch branch is not taken.
  auto got = run_js(*g_main, R"JS(
    const frame = document.getElementById('sandboxed');
    return await new Promise((resolve) => {
      addEventListener('message', (e) => resolve(e.data), {once: true});
      frame.contentWindow.postMessage('go', '*');
    });)JS");
  EXPECT_EQ(got, (PageValue{{"status", 400}, {"text", "Command echo not allowed by ACL"}}));
}

TEST(Frames, InitializationScriptRunsFirstAndInTheTopFrameOnly) {
  // The same-origin frame lets the top page look inside it. It has the page API object but not the
  // flag set by the initialization script, so the two are injected by different rules.
  auto got = run_js(*g_main, R"JS(
    const same = document.getElementById('same').contentWindow;
    return {first: window.__first_script_saw_init, top: window.__init_ran === true,
            iframe: same.__init_ran === undefined, api_in_iframe: typeof same.__PROBE__};)JS");
  EXPECT_EQ(
      got,
      (PageValue{{"first", true}, {"top", true}, {"iframe", true}, {"api_in_iframe", "object"}}));
}

// Polls page script until it gives `want`.
bool page_reaches(const std::string& body, const PageValue& want) {
  // Delivery to the page is asynchronous, so a single read could come too early. The pauses add up
  // to 200 x 25 ms = 5 seconds, not counting the time each script takes. The value has to equal
  // `want` at the moment of a poll.
  for (int i = 0; i < 200; ++i) {
    if (run_js(*g_main, body) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(Events, ReachPageListenersUntilUnlisten) {
  // All listeners write to one array, so it also records the order of arrival. The barrier
  // listener is used after unlisten to tell when earlier events must have come through.
  auto listening = run_js(*g_main, R"JS(
    window.__got = [];
    const api = window.__PROBE__.event;
    window.__unlisten = await api.listen('probe:ping', (e) => __got.push([e.event, e.payload]));
    await api.listen('probe/barrier', () => __got.push('barrier'));
    return typeof window.__unlisten;)JS");
  ASSERT_EQ(listening, "function");

  ASSERT_TRUE(g_app->emit("probe:ping", R"({"from":"shell"})"));
  // Joining before the page emits its own event fixes the order of the three emits, and the
  // comparison below depends on that order.
  std::thread([] { (void)g_app->emit_to("main", "probe:ping", R"({"from":"thread"})"); }).join();
  EXPECT_TRUE(invoke(*g_main, "plugin:event|emit", "{event: 'probe:ping', payload: {from: 'page'}}")
                  .contains("ok"));
  EXPECT_TRUE(page_reaches("return __got.length;", 3));
  EXPECT_EQ(
      run_js(*g_main, "return __got;"),
      PageValue::parse(R"([["probe:ping", {"from": "shell"}], ["probe:ping", {"from": "thread"}],
                               ["probe:ping", {"from": "page"}]])"));

  // The script's undefined result arrives here as null.
  EXPECT_EQ(run_js(*g_main, "return await __unlisten();"), nullptr);
  // "after" is emitted before the barrier. Once the barrier is the last entry, a ping that was
  // still being delivered would already be in the array. The count is therefore 3 pings + 1
  // barrier = 4, and it would be 5 if unlisten had not worked.
  ASSERT_TRUE(g_app->emit("probe:ping", R"({"from":"after"})"));
  ASSERT_TRUE(g_app->emit("probe/barrier", "null"));
  EXPECT_TRUE(page_reaches("return __got[__got.length - 1];", "barrier"));
  EXPECT_EQ(run_js(*g_main, "return __got.length;"), 4);
  // Events to another label do not arrive here.
  ASSERT_TRUE(g_app->emit_to("elsewhere", "probe/barrier", "null"));
}

TEST(Events, OnlyTheTopFrameListens) {
  // The frame has the same API object as the top page, but its listen call rejects with a plain
  // string, which the script returns.
  EXPECT_EQ(run_js(*g_main, R"JS(
    const api = document.getElementById('same').contentWindow.__PROBE__.event;
    try { await api.listen('probe:ping', () => {}); return 'listening'; }
    catch (e) { return e; })JS"),
            "event listeners are available in the top frame only");
  // A frame that registers by hand gets no delivery into another event's handler up top.
  EXPECT_EQ(run_js(*g_main, R"JS(
    window.__other = 0;
    await __PROBE__.event.listen('probe:other', () => { ++window.__other; });
    const same = document.getElementById('same').contentWindow;
    for (let handler = 1; handler <= 10; ++handler) {
      await same.__PROBE__.core.invoke('plugin:event|listen', {event: 'probe:forged', handler});
    }
    return 'ok';)JS"),
            "ok");
  // The frame registered handler numbers 1 to 10 to cover numbers the top page may be using. The
  // forged event goes out first, so if it reached the top page's handler, the counter would end at
  // 2 and not 1.
  ASSERT_TRUE(g_app->emit("probe:forged", "null"));
  ASSERT_TRUE(g_app->emit("probe:other", "null"));
  EXPECT_TRUE(page_reaches("return window.__other;", 1));
  EXPECT_EQ(run_js(*g_main, "return window.__other;"), 1);
}

TEST(Events, NamesAndPayloadsAreChecked) {
  EXPECT_FALSE(g_app->emit("bad name", "null"));
  EXPECT_FALSE(g_app->emit("ok", "{not json"));
  // The text begins with a valid JSON value, but the payload has to be one JSON document from
  // start to end.
  EXPECT_FALSE(g_app->emit("ok", "1); alert(1"));
  const PageValue bad_name =
      err("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  // The same name rule holds for calls from the page, where the failure carries a text. The emit
  // call below also leaves out its payload, and the name is still what gets reported.
  EXPECT_EQ(invoke(*g_main, "plugin:event|listen", "{event: 'a.b', handler: 1}"), bad_name);
  EXPECT_EQ(invoke(*g_main, "plugin:event|emit", "{event: 'a b'}"), bad_name);
}

TEST(CoreSets, AppSetAnswersFromTheContext) {
  // handle has no branch for these names, so the answers come from the layer's own plugin:app
  // commands. app_hide is in the key list and so passes the ACL, yet it still ends as "not found".
  for (const auto& c : std::initializer_list<CallCase>{
           {"plugin:app|name", "{}", PageValue{{"ok", "probe"}}},
           {"plugin:app|version", "{}", PageValue{{"ok", "1.2.3-rc.1"}}},
           {"plugin:app|identifier", "{}", PageValue{{"ok", "test.webshell.probe"}}},
           {"plugin:app|layer_version", "{}", PageValue{{"ok", webshell::layer_version()}}},
           {"plugin:app|supports_multiple_windows", "{}", PageValue{{"ok", true}}},
           {"plugin:app|bundle_type", "{}", PageValue{{"ok", nullptr}}},
           {"plugin:app|app_hide", "{}", err("Command plugin:app|app_hide not found")},
       }) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(invoke(*g_main, c.command, c.args), c.want);
  }
  EXPECT_EQ(invoke(*g_main, "plugin:app|register_listener", "{event: 'probe:app', handler: 1}"),
            (PageValue{{"ok", nullptr}}));
  EXPECT_EQ(invoke(*g_main, "plugin:app|register_listener", "{event: 'probe:app'}"),
            err("invalid args `handler` for command `plugin:app|register_listener`: command "
                "plugin:app|register_listener missing required key handler"));
}

TEST(Windows, TheDefaultIconIsTheContextsPixels) {
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  // The callback writes to locals by reference, and they are read right after the call, so
  // with_gtk_window has to finish the callback before it returns.
  ASSERT_TRUE(g_main->with_gtk_window([&](GtkWindow*) {
    GList* icons = gtk_window_get_default_icon_list();
    if (icons) {
      auto* icon = GDK_PIXBUF(icons->data);
      width = gdk_pixbuf_get_width(icon);
      height = gdk_pixbuf_get_height(icon);
      const guint8* data = gdk_pixbuf_read_pixels(icon);
      // The bytes are copied while the icon is at hand, because the data pointer belongs to the
      // pixbuf. For this image that is 2 x 2 x 4 = 16 bytes.
      pixels.assign(data, data + gdk_pixbuf_get_byte_length(icon));
    }
    // Frees the list cells only; the pixbufs in it still belong to GTK.
    g_list_free(icons);
  }));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(std::begin(kIcon), std::end(kIcon)));
}

TEST(Windows, LabelsAreUniqueAndHandlesReadTheWindow) {
  webshell::WindowOptions taken;
  taken.label = "main";
  // A taken label is reported as an error value and the existing window stays as it is, which the
  // checks below read back.
  auto again = g_app->build_window(taken);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window with the label `main` already exists");
  EXPECT_EQ(g_main->url(), "shell://localhost/index.html");
  EXPECT_EQ(g_main->title(), "Probe");
  EXPECT_EQ(g_app->window("main")->label(), "main");
  EXPECT_FALSE(g_app->window("nobody"));
}

TEST(Windows, AClosedWindowAnswersItsPendingCallsAndFailsOperations) {
  webshell::WindowOptions options;
  options.label = "second";
  options.title = "Second";
  auto second = g_app->build_window(options);
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(probe::wait_loaded(*second));
  // Set from the window's event callback, which holds it by reference. A promise can be set only
  // once, so the test relies on Destroyed being reported a single time.
  std::promise<void> destroyed;
  ASSERT_TRUE(second->on_window_event([&](const webshell::WindowEvent& e) {
    if (e.kind == webshell::WindowEvent::Kind::Destroyed) destroyed.set_value();
  }));
  // A call the handler keeps without answering.
  ASSERT_EQ(run_js(*second,
                   "__PROBE__.core.invoke('hold', {}).catch((e) => { window.__held = e; });"
                   " return typeof __PROBE__;"),
            "object");
  // The script returned without awaiting its call, so the handler may not have run yet. Closing
  // the window before the slot is filled would not test a pending call.
  for (int i = 0; i < 200; ++i) {
    std::lock_guard lock(g_held_mutex);
    if (g_held) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard lock(g_held_mutex);
    // If the slot is still empty, the message shows what the page's catch stored, which is the
    // reason if the call was rejected.
    ASSERT_TRUE(g_held) << run_js(*second, "return window.__held;").dump();
  }
  ASSERT_TRUE(second->close());
  // close only has to start the closing; the end is marked by the Destroyed event, for which the
  // test waits up to 10 seconds.
  EXPECT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(second->is_alive());
  // The web view has gone; a late answer is dropped quietly.
  {
    std::lock_guard lock(g_held_mutex);
    g_held.resolve("late");
  }
  // The handle outlives its window. Operations through it return an error naming the label, and
  // the application no longer finds that label, so later tests can use "second" again.
  auto shown = second->show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "window not found: `second` was destroyed");
  EXPECT_FALSE(second->url());
  EXPECT_FALSE(g_app->window("second"));
  EXPECT_TRUE(invoke(*g_main, "echo").contains("ok"));
}

// Polls `check` for a few seconds.
template <class Check>
bool eventually(Check check) {
  // The pauses add up to 5 seconds, and the first true result ends the wait. A condition that
  // never holds gives false, so the caller's EXPECT reports it.
  for (int i = 0; i < 200; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(Windows, BuiltToTheirOptionsAndOperatedFromAnotherThread) {
  webshell::WindowOptions options;
  options.label = "second";
  options.title = "Sized";
  options.inner_size = webshell::LogicalSize{640, 480};
  options.min_inner_size = webshell::LogicalSize{480, 360};
  auto second = g_app->build_window(options);
  ASSERT_TRUE(second) << second.error();
  // Shared with the event callback, so the flag stays valid for as long as the callback exists,
  // even if the test body has already returned.
  auto focused = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(second->on_window_event([focused](const webshell::WindowEvent& e) {
    if (e.kind == webshell::WindowEvent::Kind::Focused) *focused = true;
  }));
  // A resize takes effect some time after the request, so the size is polled. An empty result
  // counts as not there yet.
  auto size_is = [&](int width, int height) {
    return eventually([&] {
      auto size = second->inner_size();
      return size && size->width == width && size->height == height;
    });
  };
  EXPECT_TRUE(size_is(640, 480));
  // 100 x 100 is below the minimum in both directions, so the window must settle at 480 x 360.
  ASSERT_TRUE(second->set_inner_size({100, 100}));
  EXPECT_TRUE(size_is(480, 360)) << "the minimum inner size holds";
  ASSERT_TRUE(second->set_inner_size({700, 500}));
  EXPECT_TRUE(size_is(700, 500));
  EXPECT_EQ(second->title(), "Sized");

  // Window-manager states need the sandbox's window manager.
  if (std::getenv("VIREL_SANDBOX_WM")) {
    ASSERT_TRUE(g_main->set_focus());
    ASSERT_TRUE(second->set_focus());
    EXPECT_TRUE(eventually([&] { return focused->load(); }));
    ASSERT_TRUE(second->maximize());
    // The window manager grants this state later, so callers poll it. The flag starts as false and
    // stays so if the window cannot be reached.
    auto maximized = [&] {
      bool is = false;
      (void)second->with_gtk_window([&](GtkWindow* w) { is = gtk_window_is_maximized(w); });
      return is;
    };
    EXPECT_TRUE(eventually(maximized));
    ASSERT_TRUE(second->unmaximize());
    EXPECT_TRUE(eventually([&] { return !maximized(); }));
    auto fullscreen = [&] {
      bool is = false;
      (void)second->with_gtk_window([&](GtkWindow* w) {
        // The GdkWindow is null until the widget is realized, which is why it is checked before
        // its state is read.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
        is = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
      });
      return is;
    };
    ASSERT_TRUE(second->set_fullscreen(true));
    EXPECT_TRUE(eventually(fullscreen));
    ASSERT_TRUE(second->set_fullscreen(false));
    EXPECT_TRUE(eventually([&] { return !fullscreen(); }));
  }
  // Hidden and shown again.
  auto visible = [&] {
    bool is = false;
    (void)second->with_gtk_window(
        [&](GtkWindow* w) { is = gtk_widget_get_visible(GTK_WIDGET(w)); });
    return is;
  };
  // Visibility is read straight after the call without polling, so hide and show must have taken
  // effect by the time they return.
  ASSERT_TRUE(second->hide());
  EXPECT_FALSE(visible());
  ASSERT_TRUE(second->show());
  EXPECT_TRUE(visible());
  ASSERT_TRUE(second->close());
  // Waiting for the end frees the label "second", which the following tests use as well.
  EXPECT_TRUE(eventually([&] { return !second->is_alive(); }));
}

TEST(Windows, AnInvisibleWindowLoadsAndShowsLater) {
  webshell::WindowOptions options;
  options.label = "second";
  options.visible = false;
  auto second = g_app->build_window(options);
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(probe::wait_loaded(*second));
  // Mapped is the state to ask for here: it tells whether the window has been put on the screen,
  // which GTK does some time after show.
  auto mapped = [&] {
    bool is = false;
    (void)second->with_gtk_window([&](GtkWindow* w) { is = gtk_widget_get_mapped(GTK_WIDGET(w)); });
    return is;
  };
  EXPECT_FALSE(mapped());
  // The page is loaded and its commands are answered although the window has not been shown.
  EXPECT_TRUE(invoke(*second, "echo").contains("ok"));
  ASSERT_TRUE(second->show());
  EXPECT_TRUE(eventually(mapped));
  ASSERT_TRUE(second->close());
  EXPECT_TRUE(eventually([&] { return !second->is_alive(); }));
}

TEST(Windows, MaximizedBeforeTheFirstShow) {
  if (!std::getenv("VIREL_SANDBOX_WM")) GTEST_SKIP() << "needs the sandbox's window manager";
  webshell::WindowOptions options;
  options.label = "second";
  options.inner_size = webshell::LogicalSize{640, 480};
  options.maximized = true;
  auto second = g_app->build_window(options);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(eventually([&] {
    bool is = false;
    (void)second->with_gtk_window([&](GtkWindow* w) { is = gtk_window_is_maximized(w); });
    return is;
  }));
  // Being marked as maximized is not enough: the content must also have outgrown the requested 640
  // x 480 in both directions.
  EXPECT_TRUE(eventually([&] {
    auto size = second->inner_size();
    return size && size->width > 640 && size->height > 480;
  }));
  ASSERT_TRUE(second->close());
  EXPECT_TRUE(eventually([&] { return !second->is_alive(); }));
}

TEST(RemotePages, AdmittedByTheirOwnOriginFramesToo) {
  if (!std::getenv("VIREL_PLATFORM_CONTROL")) {
    GTEST_SKIP() << "needs the stand-in platform of the end-to-end sandbox";
  }
  // Both pages are registered before the window is built, since loading the outer page fetches the
  // inner one straight away.
  ASSERT_EQ(probe::control("page", {{"host", "app.virel.test"},
                                    {"path", "/probe/framed"},
                                    {"html",
                                     "<!doctype html><title>framed</title>"
                                     "<iframe src='https://evil.test/probe/inner'></iframe>"}}),
            (PageValue{{"ok", true}}));
  ASSERT_EQ(probe::control("page", {{"host", "evil.test"},
                                    {"path", "/probe/inner"},
                                    {"html", "<!doctype html><title>inner</title>"}}),
            (PageValue{{"ok", true}}));
  webshell::WindowOptions options;
  options.label = "second";
  // The query and fragment play no part in the origin, so this address must still match the grant.
  // parse is dereferenced unchecked, so the address has to be a valid one.
  options.url = webshell::ExternalUrl{*weburl::parse("https://app.virel.test/probe/framed?q#f")};
  auto second = g_app->build_window(options);
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(probe::wait_loaded(*second, "https://app.virel.test/"));

  auto got = invoke(*second, "echo");
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  EXPECT_EQ(got["ok"]["origin"], "https://app.virel.test");
  EXPECT_EQ(got["ok"]["window"], "second");
  // Granted to remote pages only: admitted here, then unknown to the handler.
  EXPECT_EQ(invoke(*second, "remote_only"), err("Command remote_only not found"));
  // The foreign frame inside the admitted page is judged by its own origin.
  EXPECT_EQ(probe::control("run", {{"href_prefix", "https://evil.test/probe/inner"},
                                   {"script",
                                    "try { return {ok: await __PROBE__.core.invoke('echo', {})}; }"
                                    " catch (e) { return {err: e}; }"}}),
            (PageValue{{"value", err("Command echo not allowed by ACL")}}));

  // Clearing browsing data takes cookies and storage away, once they have reached the store.
  const auto cookies_and_storage = static_cast<WebKitWebsiteDataTypes>(
      WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_LOCAL_STORAGE);
  // All requested kinds must be present together, hence the comparison with types and not just a
  // test for nonzero.
  auto stored = [&](WebKitWebsiteDataTypes types) {
    return eventually(
        [&] { return (probe::stored_site_data(*second, "virel.test") & types) == types; });
  };
  // The cookie lives for 3600 seconds, one hour, so it cannot disappear during the test by
  // expiring.
  EXPECT_EQ(run_js(*second,
                   "document.cookie = 'probe=1; max-age=3600'; localStorage.setItem('probe', '1');"
                   " return [document.cookie, localStorage.getItem('probe')];"),
            PageValue::parse(R"(["probe=1", "1"])"));
  ASSERT_TRUE(stored(cookies_and_storage));
  ASSERT_TRUE(second->clear_all_browsing_data());
  // Each load uses a different query, so wait_loaded cannot take the previous document for the new
  // one.
  ASSERT_TRUE(second->navigate(*weburl::parse("https://app.virel.test/probe/framed?again")));
  ASSERT_TRUE(probe::wait_loaded(*second, "https://app.virel.test/probe/framed?again"));
  EXPECT_EQ(run_js(*second, "return [document.cookie, localStorage.getItem('probe')];"),
            PageValue::parse(R"(["", null])"));
  // On the main thread the clearing is not awaited, yet a load asked for next waits for it.
  ASSERT_EQ(run_js(*second, "document.cookie = 'probe=2; max-age=3600'; return document.cookie;"),
            "probe=2");
  ASSERT_TRUE(stored(WEBKIT_WEBSITE_DATA_COOKIES));
  // Both calls are made inside the callback, so they run on the main thread one right after the
  // other. If the load overtook the clearing, the new page would still read probe=2.
  ASSERT_TRUE(g_main->with_webview([&](WebKitWebView*) {
    (void)second->clear_all_browsing_data();
    (void)second->navigate(*weburl::parse("https://app.virel.test/probe/framed?third"));
  }));
  ASSERT_TRUE(probe::wait_loaded(*second, "https://app.virel.test/probe/framed?third"));
  EXPECT_EQ(run_js(*second, "return document.cookie;"), "");
  EXPECT_EQ(probe::control("run", {{"href_prefix", "https://app.virel.test/probe/framed?third"},
                                   {"script", "return document.cookie;"}}),
            (PageValue{{"value", ""}}));

  // The host is the same both times, but another port or another scheme makes another origin, so
  // the grant no longer applies.
  for (const char* address :
       {"https://app.virel.test:8443/probe/framed", "http://app.virel.test/probe/framed"}) {
    SCOPED_TRACE(address);
    ASSERT_TRUE(second->navigate(*weburl::parse(address)));
    ASSERT_TRUE(probe::wait_loaded(*second, address));
    EXPECT_EQ(invoke(*second, "echo"), err("Command echo not allowed by ACL"));
  }
  ASSERT_TRUE(second->close());
  EXPECT_TRUE(eventually([&] { return !second->is_alive(); }));
}

}  // namespace

// The probe's other runs: "--setup-fails" and "--request-exit CODE" check how the application
// ends; without them the tests run.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Read after InitGoogleTest, which removes the options it recognises from argv, so the probe's
  // own mode is then the first argument.
  const std::string mode = argc > 1 ? argv[1] : "";
  const int exit_code = argc > 2 ? std::atoi(argv[2]) : 0;
  auto context = probe::make_context(kPage, kKeys, {"remote_only"});
  context.default_window_icon = {kIcon, 2, 2};
  webshell::AppBuilder builder(std::move(context));
  builder.invoke_handler(handle).setup(
      [mode, exit_code](const webshell::AppHandle& app) -> webshell::Result<> {
        if (mode == "--setup-fails") return std::unexpected(std::string("no window today"));
        webshell::WindowOptions options;
        options.label = "main";
        options.title = "Probe";
        options.inner_size = webshell::LogicalSize{800, 600};
        // Sets the flag that the first script in kPage and the Frames tests look for.
        options.initialization_script = "window.__init_ran = true;";
        auto window = app.build_window(options);
        if (!window) return std::unexpected(window.error());
        // The callback's parameter is only a reference, so a copy is kept for the threads that go
        // on using the handle after setup has returned.
        g_app = new webshell::AppHandle(app);
        g_main = *window;
        if (mode == "--request-exit") {
          std::thread([exit_code] { g_app->request_exit(exit_code); }).detach();
          return {};
        }
        // The tests block until the main thread has done work for them, so they cannot run on it.
        // Detaching the thread lets setup return and the loop run.
        std::thread([] {
          // 2 means the page never finished loading, so no test ran. Otherwise this is the test
          // result, 0 when all passed. 3 below means that the tests passed but the main window
          // could not be closed.
          int failed = probe::wait_loaded(*g_main) ? RUN_ALL_TESTS() : 2;
          // Passing: close the last window and let the default run behaviour end the loop
          // with 0.
          if (failed || !g_main->close()) g_app->request_exit(failed ? failed : 3);
        }).detach();
        return {};
      });
  auto app = builder.build();
  // A failed build is printed and ends the process with 1, without entering the loop.
  if (!app) {
    std::fprintf(stderr, "ipc_probe: %s\n", app.error().c_str());
    return 1;
  }
  app->run();
}
