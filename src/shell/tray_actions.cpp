#include "shell/tray_actions.hpp"

#include "capture/hotkey_road.hpp"
#include "capture/replacement.hpp"
#include "capture/state.hpp"
#include "runtime/thread.hpp"
#include "shell/settings_window.hpp"
#include "shell/state.hpp"

namespace penwick::shell {

namespace {

bool flag_set(const std::atomic<bool>* flag) { return flag && flag->load(); }

}  // namespace

ShellRoutines default_routines() {
    return ShellRoutines{
        [](host::App& app, runtime::StateRegistry& state, std::optional<capture::SelectedTextContext> capture) {
            capture::show_popup(app, state, std::move(capture));
        },
        [](host::App& app, runtime::StateRegistry&, std::string text) { capture::paste_replacement(app, text); }};
}

void handle_tray_menu_event(host::App& app, runtime::StateRegistry& state, const ShellRoutines& routines,
                            const std::string& id) {
    if (id == "quit") {
        app.exit(0);
    } else if (id == "settings") {
        open_settings_window(app);
    } else if (id == "open-penwick") {
        if (auto panel = app.get_window("main")) {
            auto visible = panel->is_visible();
            if (visible && *visible) return;
        }
        auto toggle = state.get_shared<TrayToggleInProgress>();
        bool expected = false;
        if (!toggle->flag->compare_exchange_strong(expected, true)) return;
        runtime::spawn_thread([&app, &state, routines] { run_tray_toggle(app, state, routines); });
    } else if (id == "check-for-updates") {
        (void)app.emit_all("check-for-updates", nullptr);
    }
    // "help" and any other id: nothing.
}

void run_tray_toggle(host::App& app, runtime::StateRegistry& state, const ShellRoutines& routines) {
    auto in_progress = state.get<TrayToggleInProgress>().flag;
    // Cleared on every way out, a fatal error in the show routine included.
    struct ClearOnExit {
        std::shared_ptr<std::atomic<bool>> flag;
        ~ClearOnExit() { flag->store(false); }
    } clear{in_progress};
    routines.show_popup(app, state, std::nullopt);
}

void handle_window_event(host::App& app, runtime::StateRegistry& state, const ShellRoutines& routines,
                         const host::WindowEvent& event) {
    if (event.label != "main" || event.kind != host::WindowEventKind::Unfocused) return;

    auto suppress = state.try_get<capture::SuppressBlur>();
    auto keep = state.try_get<KeepWindow>();
    auto toggle = state.try_get<TrayToggleInProgress>();
    if (flag_set(suppress ? &suppress->value : nullptr) || flag_set(keep ? &keep->value : nullptr) ||
        flag_set(toggle ? toggle->flag.get() : nullptr))
        return;

    if (auto panel = app.get_window("main")) (void)panel->hide();
    if (auto pending = state.try_get<capture::PendingHotkeyContext>()) pending->set(std::nullopt);

    std::optional<std::string> replacement;
    if (auto pending = state.try_get<capture::PendingReplacement>()) replacement = pending->take();
    if (replacement) {
        runtime::spawn_thread([&app, &state, routines, text = std::move(*replacement)] {
            routines.paste_replacement(app, state, text);
        });
    }
}

}  // namespace penwick::shell
