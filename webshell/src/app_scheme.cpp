// Registration of the application's own URI schemes.
#include "app_impl.h"

namespace webshell {

namespace {

struct SchemeData {
  std::weak_ptr<AppHandle::Impl> app;
  SchemeHandler handler;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<SchemeData*>(data);
  scheme->handler(request, scheme->app.lock());
}

}  // namespace

void register_app_scheme(AppHandle::Impl& app, const char* scheme, SchemeHandler handler,
                         CorsEnabled cors) {
  webkit_web_context_register_uri_scheme(app.web_context.get(), scheme, on_scheme_request,
                                         new SchemeData{app.weak_from_this(), handler},
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  auto* security = webkit_web_context_get_security_manager(app.web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  if (cors == CorsEnabled::Yes) {
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace webshell
