#include "shell/run.hpp"

#include <string>

#include "base/fatal.hpp"
#include "config/window_labels.hpp"
#include "host/run_host.hpp"
#include "platform/clipboard.hpp"
#include "settings/settings.hpp"
#include "shell/context_thread.hpp"
#include "shell/crash_hook.hpp"
#include "shell/dispatcher.hpp"
#include "shell/focus_rule.hpp"
#include "shell/plugins.hpp"
#include "shell/setup.hpp"
#include "shell/state_registration.hpp"
#include "shell/tray_actions.hpp"

namespace penwick::shell {

namespace {

const std::string RUN_FAILED = "running the application failed; check penwick-crash.log next to the executable: ";

}  // namespace

void run() {
    auto plugins = build_plugins();

    auto state = std::make_shared<runtime::StateRegistry>();
    register_managed_state(*state);
    plugins->state.store(state.get());

    host::HostConfig host;
    host.invoke = Dispatcher(command_table(), state, plugins).hook();
    // Set-up (the tray icon among it) runs before the web engine starts and
    // before the panel is built.
    host.early_setup = [state, plugins](host::App& app) { return setup_app(app, *state, *plugins); };
    host.on_window_event = [state, routines = default_capture_routines()](host::App& app,
                                                                          const host::WindowEvent& event) {
        handle_window_event(app, *state, routines, event);
    };

    host.stored_appearance = [plugins] { return settings::load_settings(plugins->stores).appearance; };

    host.context = build_context_on_large_stack([] { return config::generated_context(config::embedded_assets()); });
    // Set-up hides the panel when it exists; it is built after set-up, so it
    // is built hidden, whatever the context declares.
    for (auto& window : host.context.windows)
        if (window.label == config::PANEL_LABEL) window.visible = false;

    // Whatever ends the loop abnormally (the display cannot be opened, a
    // window cannot be built, set-up fails, a loop callback fails) ends the
    // process as a fatal error of the main thread.
    int code = 0;
    try {
        code = host::run_host(std::move(host));
    } catch (const FatalError& failure) {
        throw FatalError(RUN_FAILED + failure.message(), failure.where());  // keeps where it was raised
    } catch (const std::exception& failure) {
        fatal(RUN_FAILED + failure.what());
    }
    // What the capture put back on the clipboard must outlive the process.
    platform::hand_clipboard_to_manager();
    exit_process(code);
}

void main_entry() {
    install_crash_hook();
    run_reporting_fatal([] { run(); });
    // A fatal error on the main thread has ended the process already; this is
    // only reached when no crash hook ended it.
    exit_process(FATAL_EXIT_CODE);
}

}  // namespace penwick::shell
