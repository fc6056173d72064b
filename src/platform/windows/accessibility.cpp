// Windows gives no accessibility answer here: every capture goes through the
// clipboard.
#include "platform/accessibility.hpp"

namespace penwick::platform {

void follow_accessible_focus() {}

Result<AccessibleSelection> accessible_selection(const FocusedWindow&, std::chrono::milliseconds) {
    return fail("The accessibility answer is not available on Windows");
}

Result<void> select_again(const std::string&, std::chrono::milliseconds) {
    return fail("The accessibility answer is not available on Windows");
}

}  // namespace penwick::platform
