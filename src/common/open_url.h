// Handing a web page or file to the desktop's browser.
#pragma once
#include <string>

namespace wv {

// Opens url (http:, https: or file:) with the system's browser and does not wait for it.
// Returns false when no browser could be started.
bool OpenInBrowser(const std::string& url);

}  // namespace wv
