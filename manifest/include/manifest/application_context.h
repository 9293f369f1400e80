#pragma once
// Everything the application is built from, compiled into the program.
#include <webshell/context.h>

namespace virel::manifest {

// The stub frontend: "/index.html", stored Brotli-compressed.
webshell::EmbeddedAssets embedded_assets();

// The pixels of desktop-icons/32x32.png, borrowed from the program's data.
webshell::Icon default_window_icon();

webshell::ApplicationContext application_context(webshell::EmbeddedAssets assets);

}  // namespace virel::manifest
