// The application's own pages, served from the embedded frontend.
#include <string_view>

#include "app_impl.h"

namespace webshell {

namespace {

// Matches the end of the path, case-sensitively. No listed extension is a suffix of another
// (".mjs" does not end in ".js"), so the table's order does not matter; "/LOGO.PNG" falls through
// to the generic type.
const char* content_type(std::string_view path) {
  struct Type {
    std::string_view extension;
    const char* mime;
  };
  static constexpr Type types[] = {
      {".html", "text/html"}, {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},   {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},  {".ico", "image/x-icon"},      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  };
  for (const auto& t : types) {
    if (path.ends_with(t.extension)) return t.mime;
  }
  return "application/octet-stream";
}

void on_content_request(WebKitURISchemeRequest* request,
                        const std::shared_ptr<AppHandle::Impl>& app) {
  // Holds the request until this function returns, whichever way it is finished.
  glib::Ptr<WebKitURISchemeRequest> keep(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The trailing slash makes the host match whole: a longer host that merely begins with
  // kContentHost is refused.
  const std::string expected_prefix = std::string(kContentScheme) + "://" + kContentHost + "/";
  std::optional<std::string> body;
  if (app && uri && path && std::string_view(uri).starts_with(expected_prefix)) {
    // The path is the lookup key as it stands, leading slash included, and "/" is not mapped to an
    // index page. An entry that fails to decompress also comes back empty and is answered as not
    // found.
    body = app->context.assets.get(path);
  }
  if (!body) {
    glib::ErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                     "%s is not part of the application",
                                     uri ? uri : "the address"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  gsize length = body->size();
  // WebKit may read the stream after this function has returned and `body` is gone, so the stream
  // gets its own copy, freed with the GBytes.
  glib::BytesPtr bytes(g_bytes_new_take(g_memdup2(body->data(), length), length));
  glib::Ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(length),
                                   content_type(path));
}

}  // namespace

// Secure, so that its pages are secure contexts and may call the page-command scheme.
void register_content_scheme(AppHandle::Impl& app) {
  register_app_scheme(app, kContentScheme, on_content_request, CorsEnabled::No);
}

}  // namespace webshell
