#pragma once
#include "host/app.hpp"

namespace penwick::shell {

// The settings window: one window labelled "settings", created on demand.
host::WindowConfig settings_window_config();

// Shows and focuses the settings window, creating it when there is none.
// Every failure inside is ignored.
void open_settings_window(host::App& app);

}  // namespace penwick::shell
