// The Bidi_Class of code points, for the bidi rule of international domain names.
#pragma once

#include <cstdint>

namespace weburl {

enum class BidiClass : uint8_t { L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM, Other };

BidiClass bidi_class(uint32_t code_point);

}  // namespace weburl
