#include "shell/focus_rule.hpp"

#include "capture/replacement.hpp"
#include "capture/state.hpp"
#include "config/window_labels.hpp"
#include "runtime/thread.hpp"
#include "shell/state.hpp"

namespace penwick::shell {

namespace {

bool flag_set(const std::atomic<bool>* flag) { return flag && flag->load(); }

}  // namespace

void handle_window_event(host::App& app, runtime::StateRegistry& state, const CaptureRoutines& routines,
                         const host::WindowEvent& event) {
    if (event.label != config::PANEL_LABEL || event.kind != host::WindowEventKind::Unfocused) return;

    auto suppress = state.try_get<capture::SuppressBlur>();
    auto keep = state.try_get<KeepWindow>();
    auto toggle = state.try_get<TrayToggleInProgress>();
    if (flag_set(suppress ? &suppress->value : nullptr) || flag_set(keep ? &keep->value : nullptr) ||
        flag_set(toggle ? &toggle->value : nullptr))
        return;

    if (auto panel = app.get_window(config::PANEL_LABEL)) (void)panel->hide();
    if (auto pending = state.try_get<capture::PendingHotkeyContext>()) pending->set(std::nullopt);

    std::optional<std::string> replacement;
    if (auto pending = state.try_get<capture::PendingReplacement>()) replacement = pending->take();
    if (replacement) {
        runtime::spawn_thread(
            [&app, &state, routines, text = std::move(*replacement)] { routines.paste_replacement(app, state, text); });
    }
}

}  // namespace penwick::shell
