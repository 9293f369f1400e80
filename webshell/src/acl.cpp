// Admission of page commands: the caller's window label and page origin against the grants.
#include <webshell/acl.h>

#include <algorithm>

namespace webshell {

namespace {

bool any_glob_matches(const std::vector<weburl::Glob>& globs, std::string_view label) {
  return std::ranges::any_of(globs, [&](const weburl::Glob& g) { return g.matches(label); });
}

// Web-view globs, when an entry has any, are tried before the window globs.
bool label_agrees(const CommandGrant& grant, std::string_view window_label,
                  std::string_view webview_label) {
  return any_glob_matches(grant.webviews, webview_label) ||
         any_glob_matches(grant.windows, window_label);
}

// Cheapest test first: the kind of origin, then the labels, then the address pattern.
bool applies(const CommandGrant& grant, std::string_view window_label,
             std::string_view webview_label, const CallOrigin& origin) {
  const auto* page = std::get_if<weburl::Url>(&origin);
  const bool local_grant = grant.origin.kind == GrantOrigin::Kind::Local;
  if (local_grant == (page != nullptr)) return false;
  if (!label_agrees(grant, window_label, webview_label)) return false;
  return local_grant || (grant.origin.pattern && grant.origin.pattern->test(*page));
}

}  // namespace

std::expected<std::vector<const CommandGrant*>, Refusal> admit_command(
    const PermissionAuthority& authority, std::string_view key, std::string_view window_label,
    std::string_view webview_label, const CallOrigin& origin) {
  // The tables are keyed by std::string; one buffer per thread spares a heap copy per call.
  thread_local std::string key_text;
  key_text.assign(key);
  if (auto refused = authority.refused.find(key_text); refused != authority.refused.end()) {
    for (const CommandGrant& grant : refused->second) {
      if (applies(grant, window_label, webview_label, origin)) return std::unexpected(Refusal{});
    }
  }
  auto granted = authority.granted.find(key_text);
  if (granted == authority.granted.end()) return std::unexpected(Refusal{});
  std::vector<const CommandGrant*> kept;
  for (const CommandGrant& grant : granted->second) {
    if (!applies(grant, window_label, webview_label, origin)) continue;
    // One allocation, and none for a refused call.
    if (kept.empty()) kept.reserve(granted->second.size());
    kept.push_back(&grant);
  }
  if (kept.empty()) return std::unexpected(Refusal{});
  return kept;
}

}  // namespace webshell
