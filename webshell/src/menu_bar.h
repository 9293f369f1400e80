#pragma once
// Menu bars above a window's web view, and the application's menu that every window shows.
// Main thread only.
#include <memory>

#include "app_impl.h"
#include "menu_model.h"
#include "window_impl.h"

namespace webshell {

// Puts a bar of `menu` above the window's web view, in place of any earlier bar. The web
// view is moved, never made again, so the page goes on as it was.
Result<> show_menu_bar(WindowHandle::Impl& window, const std::shared_ptr<MenuEntry>& menu,
                       const std::shared_ptr<MenuViews>& views);

// Shows `menu` in every window now and in each window that opens later.
void set_app_menu(AppHandle::Impl& app, const std::shared_ptr<MenuEntry>& menu,
                  const std::shared_ptr<MenuViews>& views);

}  // namespace webshell
