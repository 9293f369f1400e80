#pragma once
// What the application keeps for its life. Fields marked "main thread" are touched there only.
#include <glib_owners.h>
#include <webkit2/webkit2.h>
#include <webshell/app.h>
#include <webshell/builder.h>
#include <webshell/command.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "events.h"
#include "resource_table.h"

namespace webshell {

struct AppHandle::Impl : std::enable_shared_from_this<AppHandle::Impl> {
  explicit Impl(ApplicationContext c) : context(std::move(c)) {}

  ApplicationContext context;
  CommandHandler handler;
  SetupHook setup;
  StateMap state;
  glib::Ptr<WebKitWebContext> web_context;
  GMainLoop* loop = nullptr;  // owned; lives as long as the process
  std::atomic<int> exit_code{0};
  std::atomic<bool> quitting{false};
  std::atomic<bool> loop_finished{false};

  std::mutex windows_mutex;  // guards windows
  std::map<std::string, std::shared_ptr<WindowHandle::Impl>, std::less<>> windows;

  EventListeners listeners;  // main thread
  ResourceTable resources;   // images and menus that pages made

  AppHandle handle() { return AppHandle(shared_from_this()); }
  // Called on the main thread when a window is gone; ends the loop after the last one.
  void forget_window(const std::string& label);
  void quit(int code);
};

// The own-content scheme: its pages are the application's local origin.
inline constexpr const char* kContentScheme = "shell";
inline constexpr const char* kContentHost = "localhost";
// The page-command scheme.
inline constexpr const char* kIpcScheme = "ipc";

// Handlers of the application's schemes get the application as a weak pointer, so that a
// request arriving after it is gone finds nothing rather than freed memory.
using SchemeHandler = void (*)(WebKitURISchemeRequest* request,
                               const std::shared_ptr<AppHandle::Impl>& app);  // null: gone
enum class CorsEnabled : bool { No, Yes };
// Registers `scheme` as secure, so that https pages and its own pages may use it.
void register_app_scheme(AppHandle::Impl& app, const char* scheme, SchemeHandler handler,
                         CorsEnabled cors);

void register_content_scheme(AppHandle::Impl& app);
void register_ipc_scheme(AppHandle::Impl& app);

}  // namespace webshell
