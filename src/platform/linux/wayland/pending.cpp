// What the Wayland backend does not serve yet.
#include <memory>

#include "platform/linux/wayland/backend.hpp"

namespace penwick::platform::wayland {

Result<std::unique_ptr<KeySender>> open_key_sender() { return fail("Key input is unavailable on Wayland yet"); }
Result<FocusedWindow> focused_window() { return fail("The focused window is unavailable on Wayland yet"); }

}  // namespace penwick::platform::wayland
