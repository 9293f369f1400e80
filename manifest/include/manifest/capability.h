#pragma once
// The one capability of the application, resolved into the authority that admits page commands.
#include <webshell/acl.h>

#include <string>
#include <vector>

namespace virel::manifest {

// Granted to these window labels and origins: the own commands' allow permissions and the
// default set of every core plugin.
struct Capability {
  std::vector<std::string> windows;
  bool local = true;
  std::vector<std::string> remote_patterns;
  std::vector<std::string> permissions;  // own identifiers, or "MANIFEST:SET" references
};

Capability application_capability();

// Expands the capability through `manifests`; every granted key gets one entry per origin.
// Ends the process when a glob or pattern does not compile: the data are the program's own.
webshell::PermissionAuthority permission_authority();

}  // namespace virel::manifest
