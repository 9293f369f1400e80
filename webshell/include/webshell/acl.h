#pragma once
// Permission data and the authority that admits page commands. The application fills these
// from its own manifests; this layer only consults them, for every call, before any handler.
#include <weburl/glob.h>
#include <weburl/url.h>
#include <weburl/url_pattern.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace webshell {

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // permission identifiers, in order
};

struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // by identifier
  std::map<std::string, PermissionSet> sets;
};

// Where a calling page must come from for a grant to apply.
struct GrantOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string pattern_text;                   // remote only
  std::optional<weburl::UrlPattern> pattern;  // remote only
};

struct CommandGrant {
  std::optional<std::string> scope;
  std::vector<weburl::Glob> windows;
  std::vector<weburl::Glob> webviews;
  GrantOrigin origin;
};

struct PermissionAuthority {
  std::map<std::string, Manifest> manifests;                 // by manifest key
  std::map<std::string, std::vector<CommandGrant>> granted;  // by command key
  std::map<std::string, std::vector<CommandGrant>> refused;
  std::map<std::string, std::string> command_scopes;  // unused by this application
  std::map<std::string, std::string> global_scopes;
  bool has_app_manifest = false;
};

// The origin of a call: the application's own content, or the address of a remote page.
struct LocalOrigin {};
using CallOrigin = std::variant<LocalOrigin, weburl::Url>;

struct Refusal {};

// Grants of `key` that admit this caller, in table order; a refusal when none does.
// The returned pointers stay valid as long as the authority lives.
std::expected<std::vector<const CommandGrant*>, Refusal> admit_command(
    const PermissionAuthority& authority, std::string_view key, std::string_view window_label,
    std::string_view webview_label, const CallOrigin& origin);

}  // namespace webshell
