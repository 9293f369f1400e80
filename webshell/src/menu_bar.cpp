// Window menu bars and the application menu.
#include "menu_bar.h"

#include "main_thread.h"

namespace webshell {

namespace {

constexpr const char* kBarKey = "webshell-menu-bar";             // GtkMenuBar, borrowed
constexpr const char* kBarAccelKey = "webshell-menu-bar-accel";  // GtkAccelGroup, borrowed
constexpr const char* kRootKey = "webshell-menu-root";           // shared_ptr<MenuEntry>, owned
constexpr const char* kBoxKey = "webshell-menu-box";             // the box around the web view

// The application menu, kept in the application's state map.
struct AppMenu {
  std::shared_ptr<MenuEntry> menu;
  std::shared_ptr<MenuViews> views;
  bool watching = false;  // whether new windows are watched for
};

// The layer has no event for a new window, so its first realize stands for one.
gboolean on_realize(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  GObject* object = G_OBJECT(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(object) ||
      gtk_window_get_window_type(GTK_WINDOW(object)) != GTK_WINDOW_TOPLEVEL ||
      g_object_get_data(object, kBoxKey)) {
    return TRUE;
  }
  auto app = static_cast<std::weak_ptr<AppHandle::Impl>*>(data)->lock();
  if (!app) return FALSE;  // the application is gone: the hook goes too
  std::shared_ptr<WindowHandle::Impl> window;
  {
    std::lock_guard lock(app->windows_mutex);
    for (const auto& [label, w] : app->windows) {
      if (G_OBJECT(w->window) == object) window = w;
    }
  }
  auto menu = app->state.get<AppMenu>();
  if (!window || !menu || !menu->menu) return TRUE;
  // Not inside the window's realize: the bar changes what it holds.
  post_to_main_loop([weak = std::weak_ptr(window), menu] {
    auto w = weak.lock();
    if (w && w->window && !g_object_get_data(G_OBJECT(w->window), kBoxKey)) {
      (void)show_menu_bar(*w, menu->menu, menu->views);
    }
  });
  return TRUE;
}

}  // namespace

Result<> show_menu_bar(WindowHandle::Impl& w, const std::shared_ptr<MenuEntry>& menu,
                       const std::shared_ptr<MenuViews>& views) {
  GtkWidget* webview = GTK_WIDGET(w.webview);
  GtkWidget* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w.window), kBoxKey));
  if (!box && gtk_widget_get_parent(webview) != GTK_WIDGET(w.window)) {
    return std::unexpected("window `" + w.label + "` holds more than its web view, so no bar");
  }
  if (!box) {
    bool focused = gtk_widget_has_focus(webview);
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref(webview);  // kept while it moves, so the page lives on
    gtk_container_remove(GTK_CONTAINER(w.window), webview);
    gtk_box_pack_end(GTK_BOX(box), webview, TRUE, TRUE, 0);
    g_object_unref(webview);
    gtk_container_add(GTK_CONTAINER(w.window), box);
    gtk_widget_show(box);
    g_object_set_data(G_OBJECT(w.window), kBoxKey, box);
    if (focused) gtk_widget_grab_focus(webview);
  }
  if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w.window), kBarKey))) {
    auto* old_accel = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(old), kBarAccelKey));
    gtk_widget_destroy(old);
    if (old_accel) gtk_window_remove_accel_group(w.window, old_accel);
  }
  glib::Ptr<GtkAccelGroup> accel(gtk_accel_group_new());
  gtk_window_add_accel_group(w.window, accel.get());  // the window holds it from now on
  GtkWidget* bar = gtk_menu_bar_new();
  g_object_set_data(G_OBJECT(bar), kBarAccelKey, accel.get());
  fill_menu_shell(menu, GTK_MENU_SHELL(bar), accel.get(), views);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  g_object_set_data(G_OBJECT(w.window), kBarKey, bar);
  // The window keeps the menu it shows, even when the page closes the id.
  g_object_set_data_full(G_OBJECT(w.window), kRootKey, new std::shared_ptr<MenuEntry>(menu),
                         [](gpointer p) { delete static_cast<std::shared_ptr<MenuEntry>*>(p); });
  return {};
}

void set_app_menu(AppHandle::Impl& app, const std::shared_ptr<MenuEntry>& menu,
                  const std::shared_ptr<MenuViews>& views) {
  app.state.insert(std::make_shared<AppMenu>());
  auto state = app.state.get<AppMenu>();
  state->menu = menu;
  state->views = views;
  if (!state->watching) {
    state->watching = true;
    g_signal_add_emission_hook(
        g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize,
        new std::weak_ptr<AppHandle::Impl>(app.weak_from_this()),
        [](gpointer p) { delete static_cast<std::weak_ptr<AppHandle::Impl>*>(p); });
  }
  std::vector<std::shared_ptr<WindowHandle::Impl>> windows;
  {
    std::lock_guard lock(app.windows_mutex);
    for (const auto& [label, w] : app.windows) windows.push_back(w);
  }
  for (const auto& w : windows) {
    if (w->window) (void)show_menu_bar(*w, menu, views);
  }
}

}  // namespace webshell
