#pragma once
// Global hotkeys on X11: passive key grabs on the root window.
//
// The service runs its own connection to the X server (XCB) on its own X
// worker (../descriptor_worker.hpp); every request is made on the worker's thread, and
// register/unregister wait for its answer. Each hotkey is grabbed with and without CapsLock and
// NumLock, so it fires whatever their state. Grabs are checked requests: a
// combination that another client already holds answers BadAccess to the
// call itself, which becomes a readable error, and no process-wide Xlib error
// handler is involved (other parts of the program keep their own).
#include <memory>

#include "platform/hotkey_service.hpp"

namespace penwick::platform::x11 {

class X11HotkeyService : public HotkeyService {
public:
    // Opens a connection to the default display ($DISPLAY). When it cannot be
    // opened, the service still exists and every registration fails with a
    // text that says so.
    explicit X11HotkeyService(PostToLoop post, HotkeyHandler handler = {});
    ~X11HotkeyService() override;

    X11HotkeyService(const X11HotkeyService&) = delete;
    X11HotkeyService& operator=(const X11HotkeyService&) = delete;

    Result<void> register_hotkey(std::string_view accelerator) override;
    Result<void> unregister_hotkey(std::string_view accelerator) override;
    void set_handler(HotkeyHandler handler) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace penwick::platform::x11
