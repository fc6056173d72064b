#include "shell/tray_actions.hpp"

#include "config/window_labels.hpp"
#include "runtime/thread.hpp"
#include "shell/settings_window.hpp"
#include "shell/state.hpp"

namespace penwick::shell {

void handle_tray_menu_event(host::App& app, runtime::StateRegistry& state, const CaptureRoutines& routines,
                            const std::string& id) {
    if (id == "quit") {
        app.exit(0);
    } else if (id == "settings") {
        open_settings_window(app);
    } else if (id == "open-penwick") {
        if (auto panel = app.get_window(config::PANEL_LABEL)) {
            auto visible = panel->is_visible();
            if (visible && *visible) return;
        }
        auto toggle = state.get_shared<TrayToggleInProgress>();
        bool expected = false;
        if (!toggle->value.compare_exchange_strong(expected, true)) return;
        runtime::spawn_thread([&app, &state, routines] { run_tray_toggle(app, state, routines); });
    } else if (id == "check-for-updates") {
        (void)app.emit_all("check-for-updates", nullptr);
    }
    // "help" and any other id: nothing.
}

void run_tray_toggle(host::App& app, runtime::StateRegistry& state, const CaptureRoutines& routines) {
    auto in_progress = state.get_shared<TrayToggleInProgress>();
    // Cleared on every way out, a fatal error in the show routine included.
    struct ClearOnExit {
        std::shared_ptr<TrayToggleInProgress> toggle;
        ~ClearOnExit() { toggle->value.store(false); }
    } clear{in_progress};
    routines.show_popup(app, state, std::nullopt);
}

}  // namespace penwick::shell
