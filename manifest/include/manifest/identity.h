#pragma once
// Who the application is, and the settings it is built with.
#include <webshell/context.h>

#include <string_view>

namespace virel::manifest {

inline constexpr std::string_view kProductName = "Virel-mapquill";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "virel.desktop.mapquill";
inline constexpr std::string_view kDescription = "Virel desktop standalone — mapquill";
inline constexpr std::string_view kAuthors = "Virel";
inline constexpr std::string_view kUnderscoreName = "virel_mapquill";

webshell::Config application_config();
webshell::PackageInfo package_info();

}  // namespace virel::manifest
