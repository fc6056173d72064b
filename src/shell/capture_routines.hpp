#pragma once
// The capture's routines that the tray menu and the panel's focus rule hand
// their work to (the show routine, the paste-back), replaceable so tests can
// watch what would run.
#include <functional>
#include <optional>
#include <string>

#include "capture/selected_text_context.hpp"
#include "host/app.hpp"
#include "runtime/state_registry.hpp"

namespace penwick::shell {

struct CaptureRoutines {
    // The show routine, given no capture.
    std::function<void(host::App&, runtime::StateRegistry&, std::optional<capture::SelectedTextContext>)> show_popup;
    // The paste-back routine, run on a thread of its own.
    std::function<void(host::App&, runtime::StateRegistry&, std::string)> paste_replacement;
};

// The show routine of the hotkey road and the capture's paste-back routine.
CaptureRoutines default_capture_routines();

}  // namespace penwick::shell
