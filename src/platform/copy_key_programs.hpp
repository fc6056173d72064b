#pragma once
// The programs in which Ctrl+C is a command rather than a copy: terminal
// emulators (it interrupts the running command), Emacs (C-c is a prefix key:
// two presses make C-c C-c), vim and its graphical front ends (it leaves
// insert mode), and the viewers of remote or virtual machines (the keys go on
// to whatever runs there, a terminal as likely as not). No key is ever sent
// to them; their selection can only be read from X11's PRIMARY.
#include "platform/focused_window.hpp"

namespace penwick::platform {

// Whether `window`'s class or instance name is one of those programs.
bool copy_key_is_a_command(const FocusedWindow& window);

}  // namespace penwick::platform
