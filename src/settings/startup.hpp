#pragma once
// The hotkey steps of start-up.
#include <iostream>

#include "platform/hotkey_service.hpp"
#include "platform/json_store.hpp"
#include "settings/state.hpp"

namespace penwick::settings {

// Registers the stored hotkey. When that fails, registers the default
// hotkey instead and writes it back into the settings (the other fields as
// they were loaded; a failed save is ignored). When the default fails too,
// writes one warning line to `diagnostics` and leaves the process without a
// hotkey. `current_shortcut` follows the registration that succeeded.
void register_startup_hotkey(const platform::JsonStoreFolder& stores, platform::HotkeyService& hotkeys,
                             CurrentShortcut& current_shortcut, std::ostream& diagnostics = std::cerr);

}  // namespace penwick::settings
