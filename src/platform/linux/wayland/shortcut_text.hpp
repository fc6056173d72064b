#pragma once
// A hotkey written the ways a Wayland desktop takes it: as the trigger the
// shortcut portal prefers (the XDG shortcuts format: modifiers
// CTRL, ALT, SHIFT, LOGO and an xkbcommon key name, joined by "+"), and as
// the keys of a sway `bindsym` line.
#include <string>

#include "platform/accelerator.hpp"

namespace penwick::platform::wayland {

// "CTRL+SHIFT+e" for Ctrl+Shift+KeyE; empty when the key has no symbol.
std::string portal_trigger(const Accelerator& accelerator);

// "Ctrl+Shift+e"; empty when the key has no symbol.
std::string sway_keys(const Accelerator& accelerator);

}  // namespace penwick::platform::wayland
