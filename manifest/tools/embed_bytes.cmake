# Writes OUTPUT, a C++ source holding the bytes of INPUT as the array SYMBOL.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  "
       bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated at build time from ${INPUT}.
#include <cstddef>
#include <cstdint>

namespace virel::manifest::data {
extern const std::uint8_t ${SYMBOL}[] = {
  ${bytes}
};
extern const std::size_t ${SYMBOL}_size = ${size};
}  // namespace virel::manifest::data
")
