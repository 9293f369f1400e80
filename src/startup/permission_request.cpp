#include "startup/permission_request.h"

#include "startup/permission_policy.h"

namespace virel::shell {

namespace {

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return PermissionKind::UserMedia;
  return PermissionKind::Other;
}

void delete_expected_host(gpointer data, GClosure*) {
  delete static_cast<std::optional<std::string>*>(data);
}

}  // namespace

void enable_media_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);  // transfer none
  if (settings == nullptr) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

void install_permission_handler(WebKitWebView* view, std::optional<std::string> expected_host) {
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request),
                        new std::optional<std::string>(std::move(expected_host)),
                        delete_expected_host, GConnectFlags{});
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer expected_host) {
  const char* uri = webkit_web_view_get_uri(view);  // transfer none
  auto decision =
      decide_permission(kind_of(request), uri ? std::optional<std::string_view>(uri) : std::nullopt,
                        *static_cast<std::optional<std::string>*>(expected_host));
  if (decision == PermissionDecision::Allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace virel::shell
