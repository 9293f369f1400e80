#pragma once
// Building and running the application.
#include <webshell/app.h>
#include <webshell/command.h>
#include <webshell/context.h>
#include <webshell/result.h>

#include <functional>
#include <memory>

namespace webshell {

// Runs once on the main thread when the loop is ready. A failure ends the process with
// "Failed to setup app: " and its text.
using SetupHook = std::function<Result<>(const AppHandle&)>;

class App {
 public:
  struct Impl;
  explicit App(std::shared_ptr<Impl> impl);
  AppHandle handle() const;
  // Runs the GTK loop on this (the main) thread; the process then exits with the loop's code.
  // Exits when the last window closes or when an exit is requested.
  [[noreturn]] void run();

 private:
  std::shared_ptr<Impl> impl_;
};

class AppBuilder {
 public:
  explicit AppBuilder(ApplicationContext context);
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& setup(SetupHook hook);
  // Initialises GTK and the engine, registers the core plugins. Fails as a value (for
  // example without a display).
  Result<App> build();

 private:
  ApplicationContext context_;
  CommandHandler handler_;
  SetupHook setup_;
};

}  // namespace webshell
