#pragma once

#include <cstdint>
#include <string_view>

namespace virel::signin {

// The last sign-out everywhere recorded in the store directory; 0 when it cannot be read.
std::int64_t signed_out_at(std::string_view dir);

// Advances the stamp to max(now, previous + 1) and gives that value. Write failures are
// ignored: the value is what the stamp should now hold.
std::int64_t write_signout_stamp(std::string_view dir);

}  // namespace virel::signin
