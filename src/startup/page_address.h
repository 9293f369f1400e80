#pragma once
// What the main window opens: a remote address, or the application's own page.
#include <weburl/url.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace virel::shell {

// Whether `text` begins with "http" as the URL parser reads it: past the blanks and controls it
// trims, without the tabs and line breaks it drops, and in any letter case.
bool begins_with_http(std::string_view text);

// Text that begins with "http" must parse; it then is the remote address. Any other text
// selects the application's own page (none).
std::expected<std::optional<weburl::Url>, std::string> page_address_for(std::string_view text);

}  // namespace virel::shell
