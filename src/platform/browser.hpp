#pragma once
// Opens a web address in the user's default browser.

#include <string>

namespace ferrow::platform {

// Hands `url` to the desktop's browser and returns without waiting for it. Only absolute http
// and https addresses are opened. Throws std::runtime_error when the address is refused or the
// browser could not be started.
void open_in_browser(const std::string& url);

// Whether open_in_browser would accept the address (absolute http or https, no spaces or
// control characters).
bool is_browser_address(const std::string& url);

}  // namespace ferrow::platform
