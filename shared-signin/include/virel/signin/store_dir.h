#pragma once

#include <string>

namespace virel::signin {

// Off only when VIREL_SHARED_SIGNIN, trimmed, is exactly "0".
bool shared_signin_enabled();

// The per-user store directory that all shells of this user meet in.
std::string signin_dir();

}  // namespace virel::signin
