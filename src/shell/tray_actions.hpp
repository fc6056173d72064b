#pragma once
// What the tray menu's items do.
#include <string>

#include "host/app.hpp"
#include "runtime/state_registry.hpp"
#include "shell/capture_routines.hpp"

namespace penwick::shell {

// The tray's menu-event handler, by exact item id. Runs on the event-loop thread.
void handle_tray_menu_event(host::App& app, runtime::StateRegistry& state, const CaptureRoutines& routines,
                            const std::string& id);

// The body of the tray's open thread.
void run_tray_toggle(host::App& app, runtime::StateRegistry& state, const CaptureRoutines& routines);

}  // namespace penwick::shell
