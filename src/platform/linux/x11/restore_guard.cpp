#include "platform/linux/x11/restore_guard.hpp"

#include "platform/linux/x11/resource_mask.hpp"

namespace penwick::platform::x11 {

RestoreGuard::RestoreGuard(SelectionConnection& connection, SelectionOwner& owner)
    : connection_(connection), owner_(owner) {}

void RestoreGuard::arm(std::vector<Item> items, std::chrono::milliseconds duration) {
    // Only a copy by the focused application is the late one.
    const Window focus = connection_.focused_window();
    if (focus == None) return;
    client_ = client_bits(connection_.display(), focus);
    window_ = focus;
    XSelectInput(connection_.display(), focus, StructureNotifyMask);
    items_ = std::move(items);
    until_ = Clock::now() + duration;
}

void RestoreGuard::selection_lost() {
    if (!items_) return;
    if (Clock::now() >= until_) {
        items_.reset();
        return;
    }
    const Window now_owner = connection_.selection_owner();
    if (now_owner == None || now_owner == connection_.window()) return;
    // Another application's copy is the user's: it stays.
    if (client_bits(connection_.display(), now_owner) != client_) return;
    // Taking the selection below must not meet the guard itself.
    auto guarded = std::move(items_);
    items_.reset();
    if (guarded->empty())
        (void)owner_.release();
    else
        (void)owner_.take(*guarded);
    items_ = std::move(guarded);  // still on until `until_`
}

void RestoreGuard::window_destroyed(Window window) {
    if (window != window_) return;
    items_.reset();
    window_ = None;
}

}  // namespace penwick::platform::x11
