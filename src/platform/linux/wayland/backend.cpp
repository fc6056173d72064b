// The Wayland backend's entry points that have no file of their own.
#include "platform/linux/wayland/backend.hpp"

#include "platform/linux/wayland/connection.hpp"

namespace penwick::platform::wayland {

bool compositor_answers() { return shared_connection().has_value(); }

// A Wayland compositor tells no client where the pointer is outside its own
// surfaces.
Result<PointerPosition> pointer_position() {
    return fail("The pointer position is unavailable: a Wayland compositor tells it to no program");
}

}  // namespace penwick::platform::wayland
