#pragma once
// Page listeners of application events, per web view.
#include <webshell/json.h>
#include <webshell/result.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace webshell {

// Letters, digits, '-', '/', ':' and '_', at least one.
bool is_valid_event_name(std::string_view name);
Result<> check_event_name(std::string_view name);

struct PageListener {
  std::uint64_t id;  // given by the shell, unique per web view
  std::string event;
  std::uint64_t handler;  // the page's own callback number
};

// Main thread only.
class EventListeners {
 public:
  std::uint64_t add(const std::string& webview_label, std::string event, std::uint64_t handler);
  void remove(const std::string& webview_label, std::string_view event, std::uint64_t id);
  void forget(const std::string& webview_label);
  // The listeners of `event` in one web view.
  std::vector<PageListener> of(const std::string& webview_label, std::string_view event) const;

 private:
  struct View {
    std::uint64_t next_id = 1;
    std::vector<PageListener> listeners;
  };
  std::map<std::string, View, std::less<>> views_;
};

// Evaluates a delivery of one event in `webview`'s top frame.
void deliver_event(WebKitWebView* webview, const std::vector<PageListener>& listeners,
                   std::string_view event, std::string_view payload_json);

}  // namespace webshell
