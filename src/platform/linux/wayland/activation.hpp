#pragma once
// The activation token (xdg-activation) that came with the latest press of
// the hotkey, from the portal's activation or the trigger command's
// environment: the desktop gives it so the window the press brings forward
// may take the focus. The panel's presentation takes it when it shows.
#include <optional>
#include <string>

namespace penwick::platform::wayland {

void hold_activation_token(std::string token);
// The held token, leaving none.
std::optional<std::string> take_activation_token();

}  // namespace penwick::platform::wayland
