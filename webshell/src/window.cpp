// Windows: building them on the main thread, the label registry and the handle's operations.
#include <cmath>
#include <future>

#include "app_impl.h"
#include "reply_state.h"
#include "window_impl.h"

namespace webshell {

namespace {

// Builds a GTK window around a WebKit view and ties both to a shared Impl that handles refer to.
// GTK owns the widgets; the Impl keeps bare pointers to them, which on_destroy sets to null, and
// signal handlers reach the Impl through weak references. create_window checks the label, builds
// and connects, then registers the window before its page loads. Handle operations pass a lambda
// to the Impl's run, and signals flow back through notify to the listeners. Clearing browsing data
// is asynchronous, so a navigation made meanwhile is stored and started by the last on_cleared.
constexpr const char* kWindowKey = "webshell-window";

// Handlers hold weak references so that a connected signal does not keep the Impl or the
// application alive; each handler locks them afresh and does nothing once the Impl is gone.
struct WindowLink {
  std::weak_ptr<WindowHandle::Impl> window;
  std::weak_ptr<AppHandle::Impl> app;
};

void free_link(gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); }

// Goes over a copy, since growing the vector would invalidate the loop; a listener added during a
// round hears its first event in the next one.
void notify(WindowHandle::Impl& w, WindowEvent::Kind kind) {
  auto listeners = w.listeners;  // a listener may add another
  for (auto& listener : listeners) listener(WindowEvent{kind});
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto w = static_cast<WindowLink*>(data)->window.lock())
    notify(*w, WindowEvent::Kind::Focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto w = static_cast<WindowLink*>(data)->window.lock()) {
    notify(*w, WindowEvent::Kind::Unfocused);
  }
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto w = static_cast<WindowLink*>(data)->window.lock();
  if (!w) return FALSE;
  // GTK sends one event for moves and resizes alike, so it is compared with the last one: from 0,0
  // 800x600 to 10,0 800x600 gives Moved alone. A change of both gives Moved, then Resized.
  bool moved = event->x != w->last_x || event->y != w->last_y;
  bool resized = event->width != w->last_width || event->height != w->last_height;
  w->last_x = event->x, w->last_y = event->y;
  w->last_width = event->width, w->last_height = event->height;
  if (moved) notify(*w, WindowEvent::Kind::Moved);
  if (resized) notify(*w, WindowEvent::Kind::Resized);
  return FALSE;
}

// CloseRequested is a notice and listeners cannot refuse it: FALSE lets GTK's default handler
// destroy the window, which leads to on_destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto w = static_cast<WindowLink*>(data)->window.lock()) {
    notify(*w, WindowEvent::Kind::CloseRequested);
  }
  return FALSE;  // let it close
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  auto w = link->window.lock();
  // The destroy signal can come more than once for a widget; the null window makes a repeat do
  // nothing.
  if (!w || !w->window) return;
  w->alive = false;
  // The web view is still whole here: answer what it waits for before it goes.
  auto pending = std::move(w->pending);
  for (auto& weak : pending) {
    if (auto state = weak.lock()) {
      // Set before finishing, so that a ReplySlot answering later returns early; finish_request
      // itself skips a request that is already finished.
      state->answered = true;
      finish_request(*state, std::unexpected(std::string("window `" + w->label +
                                                         "` was destroyed before the reply")));
    }
  }
  // Listeners run while the window pointers are still set but is_alive is already false. They are
  // cleared afterwards, which also lets go of window handles they captured.
  notify(*w, WindowEvent::Kind::Destroyed);
  w->listeners.clear();
  w->window = nullptr;
  w->webview = nullptr;
  if (auto app = link->app.lock()) app->forget_window(w->label);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only at commit has the new document replaced the old one; earlier load stages can still fail
  // and leave the old page with its listeners.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* link = static_cast<WindowLink*>(data);
  auto w = link->window.lock();
  auto app = link->app.lock();
  // A new document has none of the old one's listeners.
  if (w && app) app->listeners.forget(w->label);
}

template <class Callback>
void connect(gpointer instance, const char* signal, Callback cb, const WindowLink& link) {
  // G_CALLBACK drops the type of cb, so its signature must match the signal by hand. Each
  // connection owns its own WindowLink copy, freed by free_link when the connection goes.
  g_signal_connect_data(instance, signal, G_CALLBACK(cb), new WindowLink(link), free_link,
                        GConnectFlags(0));
}

std::string page_address(const WindowUrl& url) {
  if (auto* external = std::get_if<ExternalUrl>(&url)) return external->url.href();
  // Leading slashes are dropped because one is added below: //docs/a.html and docs/a.html give the
  // same address, and an empty path gives the root.
  std::string_view path = std::get<AppPage>(url).path;
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kContentScheme) + "://" + kContentHost + "/" + std::string(path);
}

void add_script(WebKitUserContentManager* ucm, const std::string& source,
                WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

}  // namespace

// Gives null for a null view, for one without the key, and for one whose Impl is gone.
std::shared_ptr<WindowHandle::Impl> window_of(WebKitWebView* webview) {
  if (!webview) return nullptr;
  auto* weak = static_cast<std::weak_ptr<WindowHandle::Impl>*>(
      g_object_get_data(G_OBJECT(webview), kWindowKey));
  return weak ? weak->lock() : nullptr;
}

// Main thread.
Result<WindowHandle> create_window(AppHandle::Impl& app, WindowOptions options) {
  if (options.label.empty())
    return std::unexpected(std::string("a window label must not be empty"));
  {
    std::lock_guard lock(app.windows_mutex);
    if (app.windows.contains(options.label)) {
      return std::unexpected("a window with the label `" + options.label + "` already exists");
    }
  }
  auto impl = std::make_shared<WindowHandle::Impl>();
  impl->label = options.label;

  glib::Ptr<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
  if (app.context.config.app.with_global_api) {
    for (const auto& script : app.context.page_api_scripts) {
      add_script(ucm.get(), script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    }
  }
  if (!options.initialization_script.empty()) {
    add_script(ucm.get(), options.initialization_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  auto* webview =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context.get(),
                                   "user-content-manager", ucm.get(), nullptr));
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  impl->window = window;
  impl->webview = webview;
  // The key leads from a view back to its Impl for window_of. The stored weak pointer is deleted
  // along with the view.
  g_object_set_data_full(
      G_OBJECT(webview), kWindowKey, new std::weak_ptr<WindowHandle::Impl>(impl),
      [](gpointer p) { delete static_cast<std::weak_ptr<WindowHandle::Impl>*>(p); });

  gtk_window_set_title(window, options.title.c_str());
  if (options.inner_size) {
    gtk_window_set_default_size(window, static_cast<int>(std::lround(options.inner_size->width)),
                                static_cast<int>(std::lround(options.inner_size->height)));
  }
  if (options.min_inner_size) {
    // The web view's request is the window's smallest content area.
    gtk_widget_set_size_request(GTK_WIDGET(webview),
                                static_cast<int>(std::lround(options.min_inner_size->width)),
                                static_cast<int>(std::lround(options.min_inner_size->height)));
  }
  // The container takes over the new view's floating reference, so destroying the window destroys
  // the view too.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

  WindowLink link{impl, app.weak_from_this()};
  connect(window, "focus-in-event", on_focus_in, link);
  connect(window, "focus-out-event", on_focus_out, link);
  connect(window, "configure-event", on_configure, link);
  connect(window, "delete-event", on_delete, link);
  connect(window, "destroy", on_destroy, link);
  connect(webview, "load-changed", on_load_changed, link);

  if (options.maximized) gtk_window_maximize(window);
  if (options.focused) {
    gtk_widget_grab_focus(GTK_WIDGET(webview));
  } else {
    gtk_window_set_focus_on_map(window, FALSE);
  }
  {
    std::lock_guard lock(app.windows_mutex);
    app.windows.emplace(impl->label, impl);
  }
  webkit_web_view_load_uri(webview, page_address(options.url).c_str());
  // The view is shown even for a hidden window, so a later show of the window alone is enough.
  gtk_widget_show(GTK_WIDGET(webview));
  if (options.visible) gtk_widget_show(GTK_WIDGET(window));
  return WindowHandle(impl);
}

WindowHandle::WindowHandle(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

const std::string& WindowHandle::label() const { return impl_->label; }
bool WindowHandle::is_alive() const { return impl_->alive; }

Result<> WindowHandle::show() const {
  return impl_->run([](Impl& w) -> Result<> {
    gtk_widget_show(GTK_WIDGET(w.window));
    return {};
  });
}

Result<> WindowHandle::hide() const {
  return impl_->run([](Impl& w) -> Result<> {
    gtk_widget_hide(GTK_WIDGET(w.window));
    return {};
  });
}

Result<> WindowHandle::set_focus() const {
  return impl_->run([](Impl& w) -> Result<> {
    gtk_window_present(w.window);
    gtk_widget_grab_focus(GTK_WIDGET(w.webview));
    return {};
  });
}

// Takes the same way as the title bar's close button, so CloseRequested goes out before Destroyed.
Result<> WindowHandle::close() const {
  return impl_->run([](Impl& w) -> Result<> {
    gtk_window_close(w.window);
    return {};
  });
}

Result<> WindowHandle::set_decorations(bool decorated) const {
  return impl_->run([decorated](Impl& w) -> Result<> {
    gtk_window_set_decorated(w.window, decorated);
    return {};
  });
}

Result<> WindowHandle::maximize() const {
  return impl_->run([](Impl& w) -> Result<> {
    gtk_window_maximize(w.window);
    return {};
  });
}

Result<> WindowHandle::unmaximize() const {
  return impl_->run([](Impl& w) -> Result<> {
    gtk_window_unmaximize(w.window);
    return {};
  });
}

Result<> WindowHandle::set_fullscreen(bool fullscreen) const {
  return impl_->run([fullscreen](Impl& w) -> Result<> {
    if (fullscreen) {
      gtk_window_fullscreen(w.window);
    } else {
      gtk_window_unfullscreen(w.window);
    }
    return {};
  });
}

Result<> WindowHandle::set_inner_size(LogicalSize size) const {
  // The negated test also refuses NaN, which fails both comparisons inside it; the upper bound
  // keeps the rounded values within int. 799.6 becomes 800.
  if (!(size.width >= 1 && size.height >= 1) || size.width > 1e6 || size.height > 1e6) {
    return std::unexpected(std::string("invalid window size"));
  }
  return impl_->run([size](Impl& w) -> Result<> {
    gtk_window_resize(w.window, static_cast<int>(std::lround(size.width)),
                      static_cast<int>(std::lround(size.height)));
    return {};
  });
}

Result<std::string> WindowHandle::title() const {
  return impl_->run([](Impl& w) -> Result<std::string> {
    const char* title = gtk_window_get_title(w.window);
    return std::string(title ? title : "");
  });
}

Result<double> WindowHandle::scale_factor() const {
  return impl_->run([](Impl& w) -> Result<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
  });
}

Result<PhysicalSize> WindowHandle::inner_size() const {
  return impl_->run([](Impl& w) -> Result<PhysicalSize> {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    // GTK measures in logical pixels: 800x600 at scale 2 gives 1600x1200.
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    return PhysicalSize{width * scale, height * scale};
  });
}

Result<std::string> WindowHandle::url() const {
  return impl_->run([](Impl& w) -> Result<std::string> {
    const char* uri = webkit_web_view_get_uri(w.webview);
    if (!uri) return std::unexpected("the web view of `" + w.label + "` has no address");
    return std::string(uri);
  });
}

Result<> WindowHandle::navigate(const weburl::Url& url) const {
  std::string href = url.href();
  return impl_->run([&href](Impl& w) -> Result<> {
    // A load during a clearing is put off until on_cleared; a second navigate replaces the stored
    // address, so the last one wins.
    if (w.clears_running > 0) {
      w.load_after_clear = std::move(href);
    } else {
      webkit_web_view_load_uri(w.webview, href.c_str());
    }
    return {};
  });
}

namespace {

struct Clearing {
  std::weak_ptr<WindowHandle::Impl> window;
  std::shared_ptr<std::promise<Result<>>> done;
};

void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Clearing> clearing(static_cast<Clearing*>(data));
  glib::ErrorPtr error;
  if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                               glib::out(error))) {
    clearing->done->set_value({});
  } else {
    clearing->done->set_value(std::unexpected(std::string(error->message)));
  }
  // The promise is settled above, before this test, so a waiting caller gets its answer even when
  // the window is gone.
  auto w = clearing->window.lock();
  // With two clearings running, the first answer brings the count to 1 and returns; the second
  // brings it to 0 and loads.
  if (!w || --w->clears_running > 0 || !w->load_after_clear) return;
  std::string href = std::move(*w->load_after_clear);
  w->load_after_clear.reset();
  if (w->webview) webkit_web_view_load_uri(w->webview, href.c_str());
}

}  // namespace

Result<> WindowHandle::clear_all_browsing_data() const {
  // Called on the main thread the clearing is started and not awaited (that would need a
  // nested loop); elsewhere the caller waits for the data manager's answer.
  auto done = std::make_shared<std::promise<Result<>>>();
  auto answer = done->get_future();
  // The lambda and the Clearing share the promise, because on the main thread this function
  // returns before on_cleared runs.
  auto started = impl_->run([impl = impl_, done](Impl& w) -> Result<> {
    // Raised before the clearing starts, so that each later navigate is held back.
    ++w.clears_running;
    webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(w.webview),
                                      WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                      new Clearing{impl, done});
    return {};
  });
  if (!started || is_main_thread()) return started;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("browsing data were not cleared"));
  }
}

Result<> WindowHandle::with_webview(std::function<void(WebKitWebView*)> f) const {
  return impl_->run([&f](Impl& w) -> Result<> {
    f(w.webview);
    return {};
  });
}

Result<> WindowHandle::with_gtk_window(std::function<void(GtkWindow*)> f) const {
  return impl_->run([&f](Impl& w) -> Result<> {
    f(w.window);
    return {};
  });
}

Result<> WindowHandle::on_window_event(std::function<void(const WindowEvent&)> listener) const {
  return impl_->run([&listener](Impl& w) -> Result<> {
    // Listeners are called in the order added, and one added twice is called twice; on_destroy
    // drops them.
    w.listeners.push_back(std::move(listener));
    return {};
  });
}

}  // namespace webshell
