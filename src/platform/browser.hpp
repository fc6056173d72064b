#pragma once
// Opens an address in the user's default browser.
//
// When the environment variable PENWICK_BROWSER names a program, that program
// is started instead, with the address as its one argument (tests point it at
// a scripted browser). No shell is involved either way.
#include <string>

#include "base/result.hpp"

namespace penwick::platform {

// Fails with a readable text when no browser could be started.
Result<void> open_in_browser(const std::string& url);

}  // namespace penwick::platform
