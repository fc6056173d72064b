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
//
// A hotkey is its key symbol and modifiers. When the keyboard map changes
// (another layout, a remapped key), its grab moves to the key that now gives
// the symbol; while no key gives it, the hotkey cannot be pressed, and it
// comes back with a map that has the key. What cannot be grabbed then is
// told to the service's diagnostics, as nobody is asking at that moment.
#include <functional>
#include <memory>
#include <string>

#include "platform/hotkey_service.hpp"

namespace penwick::platform::x11 {

// Where the service tells what happened to a hotkey without a caller to
// answer: one line of text, from the service's thread.
using HotkeyDiagnostics = std::function<void(const std::string& line)>;

// The lines on standard error, tagged "[hotkey]".
void print_hotkey_diagnostic(const std::string& line);

class X11HotkeyService : public HotkeyService {
public:
    // Opens a connection to the default display ($DISPLAY). When it cannot be
    // opened, the service still exists and every registration fails with a
    // text that says so.
    explicit X11HotkeyService(PostToLoop post, HotkeyHandler handler = {},
                              HotkeyDiagnostics diagnostics = print_hotkey_diagnostic);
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
