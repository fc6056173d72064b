#pragma once
// The hotkey on a Wayland session, where no program may watch the keyboard:
// the desktop portal's global shortcuts bind it where the session offers them
// (portal_shortcuts.hpp); elsewhere, and while the portal has bound nothing,
// the user binds the trigger command in the desktop's own key settings, and
// each run of it (trigger_server.hpp) is a press and a release. The command
// is offered in both cases. One hotkey at a time, as the program registers.
//
// Presses reach the handler on the event loop's thread, through `post`.
#include <chrono>
#include <memory>

#include "platform/hotkey_service.hpp"
#include "platform/linux/wayland/session_bus.hpp"

namespace penwick::platform::wayland {

struct HotkeyOptions {
    // How long a registration waits for the portal's answer; a desktop that
    // shows the user a dialog may answer later (a refusal then is reported
    // on standard error).
    std::chrono::milliseconds bind_wait{5000};
    // Whether to ask the portal at all (tests of the command road say no).
    bool use_portal = true;
};

class WaylandHotkeyService final : public HotkeyService {
public:
    static Result<std::unique_ptr<WaylandHotkeyService>> open(std::shared_ptr<SessionBus> bus, PostToLoop post,
                                                              HotkeyHandler handler, HotkeyOptions options = {});
    ~WaylandHotkeyService() override;

    Result<void> register_hotkey(std::string_view accelerator) override;
    Result<void> unregister_hotkey(std::string_view accelerator) override;
    void set_handler(HotkeyHandler handler) override;
    HotkeyRoute route() const override;

    struct Impl;

private:
    explicit WaylandHotkeyService(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace penwick::platform::wayland
