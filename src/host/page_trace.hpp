#pragma once
// A record of what the pages are handed, for tests that check what reached
// a page. Development and test builds only (PENWICK_TEST_SWITCHES):
// PENWICK_PAGE_TRACE=FILE appends every script a window's page is given to
// FILE, one line each: the window's label, a tab, the script (its newlines
// written as "\n"). Unset, or in a release build, nothing is written.
#include <string_view>

namespace penwick::host {

void trace_page_script(std::string_view window_label, std::string_view script);

}  // namespace penwick::host
