#pragma once
// Simulated key input on Wayland, through the compositor's virtual keyboard
// (virtual-keyboard-unstable-v1): the keys go to the client that has the
// keyboard focus, as a physical keyboard's would.
//
// One virtual keyboard serves the process, made at the first use and kept:
// a compositor switches the focused client's keymap to a keyboard's own at
// its first key, so a keyboard made per capture would cost a keymap switch
// each time. Its keymap is a US layout of its own, so the keys it names are
// the symbols it means whatever the user's layout. Each sender releases the
// keys it pressed and did not release when it goes.
#include <memory>

#include "platform/key_sender.hpp"
#include "platform/linux/wayland/connection.hpp"

namespace penwick::platform::wayland {

// Fails when the compositor offers no virtual keyboard or no seat.
Result<std::unique_ptr<KeySender>> open_virtual_key_sender(std::shared_ptr<Connection> connection);

// The evdev code of a key (KEY_LEFTCTRL for Key::Control, ...).
unsigned evdev_code(Key key);

}  // namespace penwick::platform::wayland
