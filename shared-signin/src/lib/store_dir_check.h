#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace virel::signin {

// Another local user can create names in the shared temporary directory before us. A store
// directory there is used only when it is a real directory, not a link, owned by this user;
// otherwise this gives the reason. Directories elsewhere always pass.
std::optional<std::string> store_dir_problem(std::string_view dir);

// Makes the store directory with its parents when it is missing and checks it as above on an
// open handle, which is then the one that makes it private: a name that another user swapped or
// planted never has its target's mode changed. A directory that is not this user's own keeps
// its mode. Gives the reason when the directory may not be used.
std::optional<std::string> prepare_store_dir(std::string_view dir);

}  // namespace virel::signin
