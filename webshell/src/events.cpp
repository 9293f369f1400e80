// Application events: checked names, page listeners per web view, delivery into the page.
#include "events.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "app_impl.h"
#include "main_thread.h"
#include "window_impl.h"

namespace webshell {

// Checks event names, keeps the page listeners of each web view, and turns an emitted event into a
// script that runs in the page. emit and emit_to both go through send, which checks the name and
// the payload on the calling thread and leaves the choice of windows and the listener lookup to
// the main thread, because EventListeners has no lock. deliver_event pastes the payload into the
// script as it stands, so it depends on the text that checked_payload has rewritten.
bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

Result<> check_event_name(std::string_view name) {
  if (is_valid_event_name(name)) return {};
  return std::unexpected(
      std::string("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
}

// The first listener under a label creates its View, so ids count separately per web view: two
// calls for one label give 1 and 2, and the first for another label gives 1 again.
std::uint64_t EventListeners::add(const std::string& webview_label, std::string event,
                                  std::uint64_t handler) {
  auto& view = views_[webview_label];
  std::uint64_t id = view.next_id++;
  view.listeners.push_back({id, std::move(event), handler});
  return id;
}

// Both id and event must match; an unknown label or a mismatched pair changes nothing.
void EventListeners::remove(const std::string& webview_label, std::string_view event,
                            std::uint64_t id) {
  auto it = views_.find(webview_label);
  if (it == views_.end()) return;
  std::erase_if(it->second.listeners,
                [&](const PageListener& l) { return l.id == id && l.event == event; });
}

void EventListeners::forget(const std::string& webview_label) {
  auto it = views_.find(webview_label);
  // Erasing the entry would restart next_id at 1, and an id held from before could then remove a
  // newer listener. After ids 1 and 2 and a forget, the next add gives 3.
  if (it != views_.end()) it->second.listeners.clear();  // ids keep counting up
}

std::vector<PageListener> EventListeners::of(const std::string& webview_label,
                                             std::string_view event) const {
  std::vector<PageListener> found;
  auto it = views_.find(webview_label);
  if (it == views_.end()) return found;
  for (const auto& l : it->second.listeners) {
    if (l.event == event) found.push_back(l);
  }
  return found;
}

// For event tick, payload 5 and listeners with handlers 7 and 9 under ids 1 and 2, the call is
// deliver("tick",5,[[7,1],[9,2]]). The && guard makes the script do nothing in a page without the
// object.
void deliver_event(WebKitWebView* webview, const std::vector<PageListener>& listeners,
                   std::string_view event, std::string_view payload_json) {
  // The payload is JSON text already checked and written ASCII-only, so it is a safe literal.
  std::string script = "window.__webshell_ipc__&&window.__webshell_ipc__.deliver(" +
                       Json(std::string(event)).dump(-1, ' ', true) + "," +
                       std::string(payload_json) + ",[";
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    if (i) script += ",";
    script +=
        "[" + std::to_string(listeners[i].handler) + "," + std::to_string(listeners[i].id) + "]";
  }
  script += "]);";
  webkit_web_view_evaluate_javascript(webview, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

Result<std::string> checked_payload(std::string_view payload_json) {
  // With exceptions turned off, malformed text comes back as a discarded value.
  auto payload = Json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) return std::unexpected(std::string("the event payload is not JSON"));
  return payload.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Delivers to the web views whose label passes `wanted`, on the main thread.
template <class Wanted>
Result<> send(const std::shared_ptr<AppHandle::Impl>& app, std::string_view event,
              std::string_view payload_json, Wanted wanted) {
  if (auto name = check_event_name(event); !name) return name;
  auto payload = checked_payload(payload_json);
  if (!payload) return std::unexpected(payload.error());
  // The task may run after the caller has returned, so it owns copies of the texts, and its weak
  // pointer does not keep the application alive.
  auto run = [weak = std::weak_ptr(app), event = std::string(event), payload = std::move(*payload),
              wanted] {
    auto app = weak.lock();
    if (!app) return;
    std::vector<std::shared_ptr<WindowHandle::Impl>> windows;
    {
      // The mutex is held only while the shared pointers are copied; they keep the windows alive
      // during delivery, which runs unlocked.
      std::lock_guard lock(app->windows_mutex);
      for (const auto& [label, w] : app->windows) {
        if (wanted(label)) windows.push_back(w);
      }
    }
    for (const auto& w : windows) {
      if (!w->webview) continue;
      auto listeners = app->listeners.of(w->label, event);
      if (!listeners.empty()) deliver_event(w->webview, listeners, event, payload);
    }
  };
  if (is_main_thread()) {
    run();
  } else {
    post_to_main_loop(std::move(run));
  }
  // Success means that name and payload were accepted, even if no web view was listening.
  return {};
}

}  // namespace

Result<> AppHandle::emit(std::string_view event, std::string_view payload_json) const {
  return send(impl_, event, payload_json, [](const std::string&) { return true; });
}

Result<> AppHandle::emit_to(std::string_view target_label, std::string_view event,
                            std::string_view payload_json) const {
  return send(
      impl_, event, payload_json,
      [target = std::string(target_label)](const std::string& label) { return label == target; });
}

}  // namespace webshell
