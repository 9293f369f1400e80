# Writes OUTPUT, a C++ source holding BRIDGE (with the platform domain filled in) followed by
# GUARD as one byte array, so the text reaches the program byte for byte.
file(READ ${BRIDGE} bridge)
string(REPLACE "@VIREL_PLATFORM_DOMAIN@" "${PLATFORM_DOMAIN}" bridge "${bridge}")
file(READ ${GUARD} guard)

set(joined ${OUTPUT}.js)
file(WRITE ${joined} "${bridge}${guard}")
file(READ ${joined} hex HEX)
# Sixteen bytes to a line.
string(REGEX REPLACE "(................................)" "\\1\n    " bytes "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")

file(WRITE ${OUTPUT}.new
"// Generated from desktop-bridge.js and scope-guard.js; edit those instead.
#include \"page_scripts.h\"

namespace virel::shell {
namespace {
constexpr unsigned char kPageScripts[] = {
    ${bytes}
};
}  // namespace

std::string_view page_scripts_text() {
  return {reinterpret_cast<const char*>(kPageScripts), sizeof kPageScripts};
}
}  // namespace virel::shell
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
