#include "dispatch/trusted_page.h"

#include <webshell/command.h>

#include <variant>

#include "startup/start_address.h"

namespace virel::shell {

namespace {

// https on the built-in host; the port is not compared.
bool on_own_host(const weburl::Url& url, const weburl::Url& own) {
  return url.scheme() == "https" && url.host() == own.host();
}

}  // namespace

bool is_trusted_panel_caller(const PanelCaller& caller) {
  if (caller.label != "main" || !caller.address || !caller.origin) return false;
  auto own = weburl::parse(built_in_start_address());
  if (!own) return false;
  auto current = weburl::parse(*caller.address);
  return current && on_own_host(*current, *own) && on_own_host(*caller.origin, *own);
}

bool is_trusted_panel_webview(const webshell::PageCommandCall& call) {
  if (!call.window || !call.origin) return false;
  const auto* origin = std::get_if<weburl::Url>(&*call.origin);
  if (!origin) return false;
  auto address = call.window->url();
  return is_trusted_panel_caller(
      {.label = call.window->label(),
       .address = address ? std::optional<std::string_view>(*address) : std::nullopt,
       .origin = origin});
}

}  // namespace virel::shell
