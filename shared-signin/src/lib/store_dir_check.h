#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace virel::signin {

// Another local user can create names in the shared temporary directory before us. A store
// directory there is used only when it is a real directory owned by this user; otherwise this
// gives the reason. Directories elsewhere always pass.
std::optional<std::string> store_dir_problem(std::string_view dir);

}  // namespace virel::signin
