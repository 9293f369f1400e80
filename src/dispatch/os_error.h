#pragma once

#include <glib.h>

#include <string>

namespace virel::shell {

// "<system message> (os error N)": how a failure of the operating system reaches a page.
std::string os_error_text(int code);

// The same text for a failed process start, whose GLib error code stands for an errno; errors of
// other kinds keep their own message.
std::string os_error_text(const GError& error);

}  // namespace virel::shell
