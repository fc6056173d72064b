#pragma once
// Opens an address in the user's default browser.
//
// In development and test builds (PENWICK_TEST_SWITCHES), when the
// environment variable PENWICK_BROWSER names a program, that program is
// started instead, with the address as its one argument and only standard
// input, output and error open (tests point it at a scripted browser). No
// shell is involved either way. A release build ignores the variable.
#include <string>

#include "base/result.hpp"

namespace penwick::platform {

// Fails with a readable text when no browser could be started, or when the
// one started ended unsuccessfully within its first second (it could not
// open the display, the launcher found no browser); waits that long at most.
Result<void> open_in_browser(const std::string& url);

}  // namespace penwick::platform
