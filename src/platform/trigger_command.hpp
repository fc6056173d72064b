#pragma once
// The trigger command: the program started with TRIGGER_ARGUMENT does not
// start the application; it tells the running instance that the hotkey was
// pressed, as a press of the hotkey would, and ends. Where programs may not
// watch the keyboard (Wayland without the desktop's shortcut portal), the
// user binds this command to a key in the desktop's own settings. Linux
// only: the instance is reached on the session bus, where it owns the
// application identifier's name (only the same user's programs may press).
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace penwick::platform {

inline constexpr std::string_view TRIGGER_ARGUMENT = "--trigger";

// Sends one press to the running instance, with the activation token the
// desktop gave this command (XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID)
// for the window the press brings forward. Fails with a text for the user
// when no instance runs or it does not answer.
Result<void> send_trigger_press();

// The command line that runs the trigger command of this very program
// file, quoted for a shell where it needs to be.
std::string trigger_command_line();

// `text` as one word of a POSIX shell: unchanged when it holds only
// characters no shell treats specially, else in single quotes.
std::string shell_word(std::string_view text);

}  // namespace penwick::platform
