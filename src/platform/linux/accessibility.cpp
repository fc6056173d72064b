// The accessibility answer on Linux, from the AT-SPI2 accessibility bus.
#include "platform/accessibility.hpp"

namespace penwick::platform {

void follow_accessible_focus() {}

Result<AccessibleSelection> accessible_selection(const FocusedWindow&, std::chrono::milliseconds) {
    return fail("The accessibility bus is not followed yet");
}

}  // namespace penwick::platform
