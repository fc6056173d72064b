#pragma once
// The panel's focus rule: the panel hides when it loses the focus, unless a
// flag holds it open, and a replacement waiting for that moment is pasted back.
#include "host/app.hpp"
#include "runtime/state_registry.hpp"
#include "shell/capture_routines.hpp"

namespace penwick::shell {

// The window-event hook. Runs on the event-loop thread.
void handle_window_event(host::App& app, runtime::StateRegistry& state, const CaptureRoutines& routines,
                         const host::WindowEvent& event);

}  // namespace penwick::shell
