#pragma once
// The global hotkey service: system-wide key combinations, named by
// accelerator text ("CommandOrControl+Shift+E", "Alt+KeyK", "Ctrl+Digit5").
//
// The service parses the text itself (see accelerator.hpp). Every press and
// release of a registered hotkey goes to one handler (a key held down and
// repeating is still one press; a service that cannot see releases reports
// one right after the press), always run on the event
// loop's thread: the service is given a function that posts work to the loop
// when it is built.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace penwick::platform {

enum class HotkeyState { Pressed, Released };

struct HotkeyEvent {
    std::string accelerator;  // the text the hotkey was registered with
    HotkeyState state;
    // When the key event happened, in the window system's clock (X: the
    // server's time, milliseconds); 0 where the service cannot tell. A
    // window shown in answer to the press asks for the focus with it.
    std::uint32_t time = 0;
};

using HotkeyHandler = std::function<void(const HotkeyEvent& event)>;
// Runs a function on the event-loop thread, without waiting.
using PostToLoop = std::function<void(std::function<void()>)>;

// How presses of the hotkey reach the program, for the settings window.
struct HotkeyRoute {
    enum class Kind {
        KeyGrab,  // the program watches the key itself (X11, Windows)
        Portal,   // the desktop's shortcut service binds it (Wayland)
        Command,  // the user binds `command` in the desktop's own key settings (Wayland)
    };
    Kind kind = Kind::KeyGrab;
    // Portal: how the desktop says the shortcut is pressed, when it says.
    std::string trigger;
    // Command: the exact command line to bind.
    std::string command;
    // Command, on a desktop whose configuration takes a line for it (sway):
    // the line that binds the registered hotkey to the command.
    std::string binding;
    bool operator==(const HotkeyRoute&) const = default;
};

class HotkeyService {
public:
    virtual ~HotkeyService() = default;

    // How presses reach the program.
    virtual HotkeyRoute route() const { return {}; }

    // Registers the hotkey of `accelerator`. Fails with a readable text when
    // the text cannot be parsed, when this service already holds the same key
    // combination, or when another program holds it.
    virtual Result<void> register_hotkey(std::string_view accelerator) = 0;

    // Releases the hotkey of `accelerator`. Fails when the text cannot be
    // parsed or names no hotkey registered here.
    virtual Result<void> unregister_hotkey(std::string_view accelerator) = 0;

    // The one handler for every hotkey; replaces the previous one.
    virtual void set_handler(HotkeyHandler handler) = 0;
};

// The system's hotkey service. It never fails to exist: when the system
// cannot give hotkeys (no display), every registration fails with the reason.
//
// On Wayland no program may watch the keyboard: the desktop's shortcut
// portal binds the hotkey where the session has one; elsewhere the user binds
// the program's trigger command (trigger_command.hpp) to a key in the
// desktop's own settings, and each run of it is a press (with its release)
// of the registered hotkey.
std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop post, HotkeyHandler handler = {});

}  // namespace penwick::platform
