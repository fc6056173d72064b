#pragma once
// Starts the GTK/WebKitGTK host: calls `early_setup` once the loop is ready,
// creates the context's windows, calls `setup`, runs the event loop on the calling (main) thread and
// answers the exit code given to App::exit. GTK stays behind this header.
#include <functional>
#include <string>

#include "config/app_context.hpp"
#include "host/app.hpp"

namespace penwick::host {

struct HostConfig {
    config::AppContext context;
    // Every page call without the "plugin:" prefix, on the event-loop thread.
    InvokeHook invoke;
    // Called once on the event-loop thread before the first event is handled,
    // before the web engine starts and before any window of the context is
    // built, so that what it shows (the tray icon) waits for neither; an error
    // is fatal. The context's windows are built once the tray icon it made is
    // on screen (at most half a second later), then `setup` runs.
    SetupHook early_setup;
    // Called once on the event-loop thread when the context's windows exist;
    // an error is fatal.
    SetupHook setup;
    // Focus gained/lost, close requested and destroyed, for every window.
    WindowEventHook on_window_event;
    // The stored appearance ("light", "dark" or "system"), asked for each
    // window as it is built: before its page's first frame the document gets
    // the class "dark" exactly when the page's own appearance step will give
    // it, and the view the matching background, so no wrong shade flashes
    // while the page asks for the settings.
    std::function<std::string()> stored_appearance;
};

// Runs the host until App::exit; answers the exit code. Call it from the main
// thread. The App handle given to the hooks stays valid after it returns:
// requests and queries then fail with "the event loop has stopped".
int run_host(HostConfig config);

}  // namespace penwick::host
