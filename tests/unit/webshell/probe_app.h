#pragma once
// A small application on the real layer for tests and benchmarks that need a window: its own
// page (Brotli-stored like a real frontend), an authority that admits the window labels
// "main" and "second" for the own content and for one remote origin, and helpers that run
// page script from a non-main thread and wait for its answer.
#include <webkit2/webkit2.h>
#include <webshell/webshell.h>

#include <chrono>
#include <string>
#include <vector>

namespace probe {

inline constexpr const char* kGlobal = "__PROBE__";

// The context: `page` is served as "/index.html"; `keys` are granted.
webshell::ApplicationContext make_context(const std::string& page,
                                          const std::vector<std::string>& keys,
                                          const std::vector<std::string>& remote_only_keys = {});

// Page values as JSON whose objects compare regardless of member order.
using PageValue = nlohmann::json;

// Runs `body` as an async function in the top frame and gives its JSON answer, or
// {"js_error": text}. Waits at most `timeout`.
PageValue run_js(const webshell::WindowHandle& window, const std::string& body,
                 std::chrono::seconds timeout = std::chrono::seconds(30));

// Invokes `command` from the page; {"ok": value} or {"err": rejection}.
PageValue invoke(const webshell::WindowHandle& window, const std::string& command,
                 const std::string& args_js = "{}");

// Waits until the page's document has loaded (and its address starts with `href_prefix`).
bool wait_loaded(const webshell::WindowHandle& window, const std::string& href_prefix = "");

// The kinds of website data that the window's data manager holds for sites whose name ends
// with `site`. A page's cookie and storage writes reach that store some time after the page
// made them; a clearing started before then leaves them behind.
WebKitWebsiteDataTypes stored_site_data(const webshell::WindowHandle& window,
                                        const std::string& site);

// One call to the stand-in platform's control interface ($VIREL_PLATFORM_CONTROL); its JSON
// answer, or {"control_error": text}.
PageValue control(const std::string& call, const PageValue& body);

}  // namespace probe
