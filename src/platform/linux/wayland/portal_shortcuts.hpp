#pragma once
// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts,
// version 1 and later): one session holding one shortcut, the panel's.
//
// A session can bind its shortcuts only once, so a new hotkey closes the
// session and binds in a new one. The desktop decides the key in the end:
// the hotkey goes as the preferred trigger, and the desktop may ask the user
// (a dialog) before it answers; the answer says how the desktop describes
// the trigger it bound. Activations arrive as the portal's Activated and
// Deactivated signals, on the session bus's thread.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/linux/wayland/session_bus.hpp"

namespace penwick::platform::wayland {

// One activation (pressed true) or deactivation, with the activation token
// the desktop gave with it, if any.
using ShortcutActivated = std::function<void(bool pressed, std::optional<std::string> token)>;

class PortalShortcuts {
public:
    // Whether the session's desktop portal offers global shortcuts (its
    // interface answers for its version).
    static bool offered(SessionBus& bus);

    PortalShortcuts(std::shared_ptr<SessionBus> bus, ShortcutActivated activated);
    ~PortalShortcuts();  // closes the session

    // What a bind came to.
    struct Bound {
        bool answered = false;  // false: the desktop has not answered yet (its dialog is open)
        std::string trigger;    // how the desktop describes the bound trigger, when it says
    };
    // An answer that came after bind() returned: the trigger, or why nothing was bound.
    using LateAnswer = std::function<void(Result<std::string> trigger)>;

    // Binds the shortcut with `preferred_trigger` (portal_trigger()) in a new
    // session, closing the one an earlier bind made. Waits for the desktop's
    // answer at most `wait`; an answer after that goes to `late`. Fails when
    // the portal refuses, the user cancels its dialog, or nothing is bound.
    Result<Bound> bind(const std::string& preferred_trigger, std::chrono::milliseconds wait, LateAnswer late);

    // Closes the session: its shortcut stops.
    void unbind();

    // How the desktop last described the bound trigger.
    std::string trigger() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace penwick::platform::wayland
