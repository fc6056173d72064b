#pragma once
// The application's plugins: the services the host and the commands use,
// built once at start in this order: the global hotkey service (with the
// press handler of the hotkey road), the settings store, the logger, the
// updater. (The fifth, the process facility, is the host's own.)
#include <atomic>
#include <memory>

#include <spdlog/logger.h>

#include "capture/hotkey_road.hpp"
#include "host/app.hpp"
#include "platform/hotkey_service.hpp"
#include "platform/json_store.hpp"
#include "runtime/state_registry.hpp"
#include "update/updater.hpp"

namespace penwick::shell {

struct Plugins {
    std::unique_ptr<platform::HotkeyService> hotkeys;
    platform::JsonStoreFolder stores;
    std::shared_ptr<spdlog::logger> logger;
    update::UpdaterConfig updater;

    // The application handle, set by set-up once the loop runs, and the
    // managed state, set once it is registered; hotkey presses reach the loop
    // and the hotkey road through them.
    std::atomic<host::App*> app{nullptr};
    std::atomic<runtime::StateRegistry*> state{nullptr};
    // What one press of the hotkey leaves for the next.
    capture::HotkeyPresses hotkey_presses;
};

// Builds the plugins for the running program: the system hotkey service with
// the press handler, the store in the application data directory, the logger
// writing "penwick.log" in the application log directory (it is also the
// default logger), the build's updater configuration.
std::shared_ptr<Plugins> build_plugins();

// Builds the logger. When the log directory cannot be made the logger writes
// nowhere and one line on standard error says why.
std::shared_ptr<spdlog::logger> build_logger();

}  // namespace penwick::shell
