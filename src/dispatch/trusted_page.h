#pragma once
// The trusted page: a call from the web view labelled "main" showing an https page on the host
// of the built-in start address (never argv[1]'s), made by a frame of that same host. The frame
// counts because the panel may embed pages of other platform hosts, which the capability admits
// for the platform's commands but which must not act as the panel.
#include <weburl/url.h>

#include <optional>
#include <string_view>

namespace webshell {
struct PageCommandCall;
}

namespace virel::shell {

struct PanelCaller {
  std::string_view label;                   // the calling web view's label
  std::optional<std::string_view> address;  // its current address; none when it could not be read
  const weburl::Url* origin;  // the calling frame's origin; null when unknown or local
};

bool is_trusted_panel_caller(const PanelCaller& caller);

// The same test for a page command call: its window's label and current address, and the
// origin of the frame that made it.
bool is_trusted_panel_webview(const webshell::PageCommandCall& call);

}  // namespace virel::shell
