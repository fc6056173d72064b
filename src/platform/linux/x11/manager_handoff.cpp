#include "platform/linux/x11/manager_handoff.hpp"

#include <X11/Xatom.h>

#include <cstdint>
#include <string>
#include <vector>

namespace penwick::platform::x11 {

Result<void> hand_to_manager(SelectionConnection& connection, SelectionOwner& owner, RestoreGuard& guard,
                             std::chrono::milliseconds bound) {
    Display* display = connection.display();
    const Window window = connection.window();
    const SelectionAtoms& atoms = connection.atoms();
    if (!owner.owns() || connection.selection_owner() != window || owner.items().empty()) return {};
    if (XGetSelectionOwner(display, atoms.clipboard_manager) == None) return fail("No clipboard manager is running");
    guard.disarm();
    // The property names the formats to keep: exactly the ones held, not the
    // TARGETS list's TIMESTAMP and MULTIPLE.
    const Atom reply_property = atoms.transfer_properties.front();
    std::vector<std::uint32_t> keep;
    for (const auto& item : owner.items()) keep.push_back(static_cast<std::uint32_t>(item.target));
    connection.put_property(window, reply_property, XA_ATOM, 32, reinterpret_cast<const std::uint8_t*>(keep.data()),
                            keep.size());
    XConvertSelection(display, atoms.clipboard_manager, atoms.save_targets, reply_property, window,
                      connection.server_time());
    XFlush(display);
    XEvent event;
    const bool answered = connection.wait_for(
        Clock::now() + bound,
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window &&
                   e.xselection.selection == atoms.clipboard_manager && e.xselection.target == atoms.save_targets;
        },
        event);
    if (!answered) return fail("The clipboard manager did not answer within " + std::to_string(bound.count()) + " ms");
    if (event.xselection.property == None) return fail("The clipboard manager refused to keep the clipboard");
    return {};
}

}  // namespace penwick::platform::x11
