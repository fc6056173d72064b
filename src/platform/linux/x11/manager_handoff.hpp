#pragma once
// The hand-off to the clipboard manager: before the process ends, the manager
// (the owner of CLIPBOARD_MANAGER) is asked to keep every format the
// selection serves (a SAVE_TARGETS conversion), so the content outlives its
// owner.
//
// Used only on the clipboard's worker thread.
#include <chrono>

#include "base/result.hpp"
#include "platform/linux/x11/restore_guard.hpp"
#include "platform/linux/x11/selection_connection.hpp"
#include "platform/linux/x11/selection_owner.hpp"

namespace penwick::platform::x11 {

// Serves the manager's requests until it answers or `bound` passes. Succeeds
// at once when there is nothing to hand over; fails when no manager runs,
// none answers in time, or it refuses. Ends the guard of `guard`.
Result<void> hand_to_manager(SelectionConnection& connection, SelectionOwner& owner, RestoreGuard& guard,
                             std::chrono::milliseconds bound);

}  // namespace penwick::platform::x11
