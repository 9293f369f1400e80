#pragma once
// Keyboard accelerators as pages write them: modifiers and one key joined by '+', as in
// "Ctrl+Shift+S", "Alt+F4" or "CmdOrCtrl+Q". Case does not matter.
#include <gdk/gdk.h>
#include <webshell/result.h>

#include <string_view>

namespace webshell {

struct Accelerator {
  guint key = 0;  // a GDK key value
  GdkModifierType mods = GdkModifierType(0);
};

Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace webshell
