#pragma once
// The main web view's media settings and permission policy.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace virel::shell {

void enable_media_settings(WebKitWebView* view);

// The handler keeps its own copy of `expected_host` until it is disconnected.
void install_permission_handler(WebKitWebView* view, std::optional<std::string> expected_host);

// Decides every request of the web view; always handled, so no default runs after it.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer expected_host);

}  // namespace virel::shell
