// The Wayland backend's entry points that have no file of their own.
#include "platform/linux/wayland/backend.hpp"

#include "platform/linux/wayland/connection.hpp"
#include "platform/linux/wayland/data_control.hpp"

namespace penwick::platform::wayland {

bool compositor_answers() {
    auto connection = shared_connection();
    if (!connection) return false;
    // From the start on: which program has the focus, and when the primary
    // selection changes hands (the first capture needs both).
    (void)focused_window();
    (void)primary_changed_at(*connection);
    return true;
}

// A Wayland compositor tells no client where the pointer is outside its own
// surfaces.
Result<PointerPosition> pointer_position() {
    return fail("The pointer position is unavailable: a Wayland compositor tells it to no program");
}

}  // namespace penwick::platform::wayland
