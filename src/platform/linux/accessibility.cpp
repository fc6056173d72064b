// The accessibility answer on Linux, from the AT-SPI2 accessibility bus: the
// focus follower (atspi/focus_follower.hpp) knows the focused control; at a
// press its state and selection are read from the application, every call
// within the caller's bound.
#include "platform/accessibility.hpp"

#include <atspi/atspi-constants.h>

#include "platform/linux/atspi/bus_text_objects.hpp"
#include "platform/linux/atspi/focus_follower.hpp"
#include "platform/linux/atspi/selection_text.hpp"

namespace penwick::platform {

namespace {

// Started once and kept for the life of the process: its thread follows the
// focus until the process ends.
atspi::FocusFollower& follower() {
    static atspi::FocusFollower* const started = atspi::FocusFollower::start().release();
    return *started;
}

bool has_state(GVariant* reply, AtspiStateType state) {
    GVariant* words = g_variant_get_child_value(reply, 0);
    gsize count = 0;
    const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words, &count, sizeof(guint32)));
    const auto index = static_cast<gsize>(state);
    const bool set = index / 32 < count && (bits[index / 32] >> (index % 32)) & 1u;
    g_variant_unref(words);
    return set;
}

}  // namespace

void follow_accessible_focus() { (void)follower(); }

Result<AccessibleSelection> accessible_selection(const FocusedWindow& window, std::chrono::milliseconds bound) {
    const auto deadline = atspi::Clock::now() + bound;
    auto bus = follower().bus();
    if (!bus) return fail(bus.error());
    const auto focused = follower().focused();
    if (!focused) return fail("No focused control is known to the accessibility bus");
    // The keyboard focus may be in a window whose application says nothing on
    // the bus: the last control it spoke of is then another application's.
    if (window.process_id != 0 && focused->process_id != window.process_id)
        return fail("The focused control known to the accessibility bus belongs to another application");

    const atspi::Bus& connection = **bus;
    auto state = connection.call(focused->object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState", nullptr, "(au)", deadline);
    if (!state) return fail(state.error());
    if (!has_state(state->get(), ATSPI_STATE_FOCUSED)) return fail("The control no longer has the focus");
    const bool editable = has_state(state->get(), ATSPI_STATE_EDITABLE);

    auto role = connection.call(focused->object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", nullptr, "(u)", deadline);
    if (!role) return fail(role.error());
    guint32 role_value = 0;
    g_variant_get(role->get(), "(u)", &role_value);
    // A password is never read, and never copied either.
    if (role_value == ATSPI_ROLE_PASSWORD_TEXT) return AccessibleSelection{"", false};

    atspi::BusTextObjects objects(connection, deadline);
    auto text = atspi::read_selection(objects, focused->object);
    if (!text) return fail(text.error());
    return AccessibleSelection{std::move(*text), editable};
}

}  // namespace penwick::platform
