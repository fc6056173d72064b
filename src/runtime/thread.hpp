#pragma once
// Short-lived plain threads (the hotkey road, the tray's open item, the
// blur-suppression reset, the paste-back delay).
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/fatal.hpp"
#include "platform/threads.hpp"

namespace penwick::runtime {

// Starts `body` on a new detached thread. A fatal error inside is reported and
// ends only that thread; a thread that cannot be started is a fatal error.
template <class F>
void spawn_thread(F body) {
    try {
        platform::start_thread([body = std::move(body)]() mutable { run_reporting_fatal(body); }).detach();
    } catch (const std::system_error& error) {
        fatal(std::string("failed to spawn thread: ") + error.what());
    }
}

}  // namespace penwick::runtime
