#pragma once
// The guard after a restore: for a while, the application that had the focus
// (the source of a capture) taking the selection is a copy that landed too
// late, and the restored content goes back over it. Other applications'
// copies are the user's and stay.
//
// Used only on the clipboard's worker thread.
#include <chrono>
#include <optional>
#include <vector>

#include "platform/linux/x11/selection_connection.hpp"
#include "platform/linux/x11/selection_owner.hpp"

namespace penwick::platform::x11 {

class RestoreGuard {
public:
    RestoreGuard(SelectionConnection& connection, SelectionOwner& owner);

    // Guards `items` (just restored; empty when the selection was emptied)
    // for `duration` against the focused application. Without a focused
    // application there is nothing to guard against.
    void arm(std::vector<Item> items, std::chrono::milliseconds duration);
    // Ends the guard: a write, restore or clear of our own came next.
    void disarm() { items_.reset(); }

    // The selection went to another client: within the guard, when that is
    // the guarded application, the guarded content is put back.
    void selection_lost();
    // A window was destroyed: when it is the guarded application's, its
    // client is gone and the guard ends (the server may give the client's
    // ids to the next one).
    void window_destroyed(Window window);

private:
    SelectionConnection& connection_;
    SelectionOwner& owner_;
    Clock::time_point until_{};
    std::optional<std::vector<Item>> items_;
    unsigned long client_ = 0;
    Window window_ = None;
};

}  // namespace penwick::platform::x11
