/*
 * Builds the application context that window tests run on, and drives its page from outside the
 * main loop. The page helpers hand a lambda to `with_webview`, which starts an asynchronous WebKit
 * call; the completion callback fills a promise while the calling thread blocks on its future.
 * Calling them on the thread that runs the main loop would therefore stall the very callback they
 * wait for. `invoke` and `wait_loaded` are both built on `run_js`, which reports script errors and
 * timeouts as JSON values. `control` needs no window: it is a blocking HTTP request.
 */
#include "probe_app.h"

#include <brotli/encode.h>
#include <glib_owners.h>
#include <libsoup/soup.h>

#include <future>
#include <memory>
#include <string_view>
#include <thread>

namespace probe {

using webshell::Json;

namespace {

// The compressed page lives for the whole process, beyond the call that made it. The next
// `make_context` resizes and rewrites the same buffer, so it holds the latest page only.
std::vector<std::uint8_t>& stored_page() {
  static std::vector<std::uint8_t> bytes;
  return bytes;
}

webshell::CommandGrant grant(webshell::GrantOrigin origin) {
  webshell::CommandGrant g;
  g.windows = {weburl::Glob::compile("main"), weburl::Glob::compile("second")};
  g.origin = std::move(origin);
  return g;
}

// A text that does not compile still gives a remote origin, with its text but without a pattern;
// nothing is reported here.
webshell::GrantOrigin remote(const std::string& text) {
  auto pattern = weburl::compile_remote_pattern(text);
  return {webshell::GrantOrigin::Kind::Remote, text,
          pattern ? std::optional(std::move(*pattern)) : std::nullopt};
}

}  // namespace

webshell::ApplicationContext make_context(const std::string& page,
                                          const std::vector<std::string>& keys,
                                          const std::vector<std::string>& remote_only_keys) {
  auto& bytes = stored_page();
  bytes.resize(BrotliEncoderMaxCompressedSize(page.size()));
  // `size` goes in as the capacity of the buffer and comes back as the compressed length. The
  // second resize cuts off the unused tail, which would otherwise count as part of the page.
  size_t size = bytes.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE,
                        page.size(), reinterpret_cast<const std::uint8_t*>(page.data()), &size,
                        bytes.data());
  bytes.resize(size);

  webshell::ApplicationContext context;
  context.config.identifier = "test.webshell.probe";
  context.package_info.name = "probe";
  context.package_info.version = {1, 2, 3, "rc.1", ""};
  context.config.app.with_global_api = true;
  context.assets = webshell::EmbeddedAssets({{"/index.html", bytes}});
  // `invoke` reaches the page's API through the same constant, so the two must change together.
  context.page_api_scripts = {webshell::page_api_script(kGlobal)};
  for (const auto& key : keys) {
    context.authority.granted[key] = {grant({webshell::GrantOrigin::Kind::Local, "", std::nullopt}),
                                      grant(remote("https://app.virel.test"))};
  }
  // Assignment replaces, so a key that stands in both lists ends up with the remote grant alone.
  for (const auto& key : remote_only_keys) {
    context.authority.granted[key] = {grant(remote("https://app.virel.test"))};
  }
  context.authority.has_app_manifest = true;
  return context;
}

PageValue run_js(const webshell::WindowHandle& window, const std::string& body,
                 std::chrono::seconds timeout) {
  using Answer = std::promise<PageValue>;
  // Shared between this thread and the callback: after a timeout this function has returned, and a
  // late answer still needs a live promise to write to.
  auto answer = std::make_shared<Answer>();
  auto future = answer->get_future();
  auto started = window.with_webview([&](WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back the heap-allocated pointer that was passed as user data, so that both ways
          // out of the callback release it.
          std::unique_ptr<std::shared_ptr<Answer>> holder(
              static_cast<std::shared_ptr<Answer>*>(data));
          glib::ErrorPtr error;
          glib::Ptr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, glib::out(error)));
          // No value means that the script threw or could not run. The promise is filled here too,
          // or the caller would sit out the whole timeout.
          if (!value) {
            (*holder)->set_value(PageValue{{"js_error", error ? error->message : "no value"}});
            return;
          }
          // `undefined` has no JSON form, so a body that returns nothing answers null. The parse
          // runs with exceptions off, because none may travel through the C code that called this.
          PageValue out = nullptr;
          if (!jsc_value_is_undefined(value.get())) {
            glib::CharPtr text(jsc_value_to_json(value.get(), 0));
            out = text ? PageValue::parse(text.get(), nullptr, false) : PageValue(nullptr);
          }
          (*holder)->set_value(std::move(out));
        },
        new std::shared_ptr<Answer>(answer));
  });
  if (!started) return PageValue{{"js_error", started.error()}};
  // Giving up does not stop the script: no cancellable was passed, so it may still change the page
  // later.
  if (future.wait_for(timeout) != std::future_status::ready)
    return PageValue{{"js_error", "timed out"}};
  return future.get();
}

// The command is quoted as JSON, so quotes in it stay part of the name, while `args_js` is pasted
// in as JavaScript and may be any expression. An Error has no enumerable members and would turn
// into `{}`, hence the text made from its name and message; other rejections pass unchanged. A
// command that resolves to `undefined` gives `{}` without an "ok" member, since JSON drops it.
PageValue invoke(const webshell::WindowHandle& window, const std::string& command,
                 const std::string& args_js) {
  return run_js(window, "try { return {ok: await window." + std::string(kGlobal) + ".core.invoke(" +
                            Json(command).dump() + ", " + args_js +
                            ")}; } catch (e) { return {err: e instanceof Error ? `JS ${e.name}: "
                            "${e.message}` : e}; }");
}

bool wait_loaded(const webshell::WindowHandle& window, const std::string& href_prefix) {
  // The empty first document is complete at once; wait for the real page.
  const std::string probe = "return location.protocol != 'about:' && location.href.startsWith(" +
                            Json(href_prefix).dump() + ") && document.readyState;";
  // The pauses add up to 15 seconds (300 x 50 ms); the time that each `run_js` takes comes on top.
  for (int i = 0; i < 300; ++i) {
    if (run_js(window, probe) == "complete") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

WebKitWebsiteDataTypes stored_site_data(const webshell::WindowHandle& window,
                                        const std::string& site) {
  // Holds its own copy of `site`, because the callback may run after a timed-out caller has gone.
  struct Fetch {
    std::string site;
    std::promise<int> types;
  };
  auto fetch = std::make_shared<Fetch>();
  fetch->site = site;
  auto answer = fetch->types.get_future();
  auto started = window.with_webview([fetch](WebKitWebView* view) {
    webkit_website_data_manager_fetch(
        webkit_web_view_get_website_data_manager(view), WEBKIT_WEBSITE_DATA_ALL, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Fetch>> holder(
              static_cast<std::shared_ptr<Fetch>*>(data));
          auto& fetch = **holder;
          // A failed fetch gives a null list, so the loop is skipped and the answer is 0.
          GList* records = webkit_website_data_manager_fetch_finish(
              WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
          int types = 0;
          for (GList* r = records; r; r = r->next) {
            auto* record = static_cast<WebKitWebsiteData*>(r->data);
            const std::string_view name = webkit_website_data_get_name(record);
            // A plain suffix match: `b.test` takes in `a.b.test` and also `ab.test`. The types of
            // all matching records are merged.
            if (name.ends_with(fetch.site)) types |= webkit_website_data_get_types(record);
          }
          // Only after the loop, as `name` points into the record.
          g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
          fetch.types.set_value(types);
        },
        new std::shared_ptr<Fetch>(fetch));
  });
  // 0 stands for no data, for a call that did not start and for a wait of over 10 seconds alike.
  if (!started || answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return WebKitWebsiteDataTypes(0);
  }
  return static_cast<WebKitWebsiteDataTypes>(answer.get());
}

PageValue control(const std::string& call, const PageValue& body) {
  const char* base = std::getenv("VIREL_PLATFORM_CONTROL");
  if (!base) return PageValue{{"control_error", "VIREL_PLATFORM_CONTROL is not set"}};
  // A session of this thread's own; the calls are synchronous.
  glib::Ptr<SoupSession> session(soup_session_new());
  glib::Ptr<SoupMessage> message(
      soup_message_new("POST", (std::string(base) + "/" + call).c_str()));
  if (!message) return PageValue{{"control_error", "bad control address"}};
  std::string text = body.dump();
  glib::BytesPtr request(g_bytes_new(text.data(), text.size()));
  soup_message_set_request_body_from_bytes(message.get(), "application/json", request.get());
  glib::ErrorPtr error;
  glib::BytesPtr reply(
      soup_session_send_and_read(session.get(), message.get(), nullptr, glib::out(error)));
  // Only a failed transfer ends here. An HTTP error status still has a body, which is parsed like
  // any other answer; a body that is not JSON gives a discarded value instead of an exception.
  if (!reply) return PageValue{{"control_error", error ? error->message : "no reply"}};
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(reply.get(), &size));
  return PageValue::parse(std::string_view(data, size), nullptr, false);
}

}  // namespace probe
