#pragma once
// What the tray menu's items do, and the panel's focus rule.
#include <functional>
#include <optional>
#include <string>

#include "capture/selected_text_context.hpp"
#include "host/app.hpp"
#include "runtime/state_registry.hpp"

namespace penwick::shell {

// The routines the tray and the focus rule hand work to.
struct ShellRoutines {
    // The show routine, given no capture.
    std::function<void(host::App&, runtime::StateRegistry&, std::optional<capture::SelectedTextContext>)> show_popup;
    // The paste-back routine, run on a thread of its own.
    std::function<void(host::App&, runtime::StateRegistry&, std::string)> paste_replacement;
};

// The show routine of the hotkey road and the capture's paste-back routine.
ShellRoutines default_routines();

// The tray's menu-event handler, by exact item id. Runs on the event-loop thread.
void handle_tray_menu_event(host::App& app, runtime::StateRegistry& state, const ShellRoutines& routines,
                            const std::string& id);

// The body of the tray's open thread.
void run_tray_toggle(host::App& app, runtime::StateRegistry& state, const ShellRoutines& routines);

// The window-event hook: the panel hides when it loses the focus, unless a flag holds it open.
void handle_window_event(host::App& app, runtime::StateRegistry& state, const ShellRoutines& routines,
                         const host::WindowEvent& event);

}  // namespace penwick::shell
