#include "shell/plugins.hpp"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>

#include "capture/clipboard_capture.hpp"
#include "capture/hotkey_road.hpp"
#include "platform/accessibility.hpp"
#include "platform/app_dirs.hpp"
#include "platform/files.hpp"
#include "platform/hotkey_service.hpp"

namespace penwick::shell {

namespace {

constexpr const char* LOG_FILE_NAME = "penwick.log";
constexpr std::size_t LOG_FILE_BYTES = 5 * 1024 * 1024;
constexpr std::size_t LOG_FILES_KEPT = 2;

// The press handler of every hotkey, on the event-loop thread.
void handle_hotkey_event(host::App& app, runtime::StateRegistry& state, capture::HotkeyPresses& presses,
                         const platform::HotkeyEvent& event) {
    const capture::HotkeyRoad road{app, state, [] { return capture::capture_selected_text(); }, presses};
    capture::handle_shortcut_event(road, event.state, event.time);
}

}  // namespace

std::shared_ptr<spdlog::logger> build_logger() {
    auto null_logger = [](const std::string& why) {
        std::fprintf(stderr, "could not open the log file: %s\n", why.c_str());
        return std::make_shared<spdlog::logger>("penwick", std::make_shared<spdlog::sinks::null_sink_mt>());
    };
    auto dir = platform::app_log_dir();
    if (!dir) return null_logger(dir.error());
    std::error_code error;
    std::filesystem::create_directories(*dir, error);
    if (error) return null_logger(dir->string() + ": " + error.message());
    try {
        // The log file is kept from the programs we start at every open
        // (rotation opens it anew), so no program started later holds it.
        spdlog::file_event_handlers handlers;
        handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
            platform::keep_from_child_processes(file);
        };
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            (*dir / LOG_FILE_NAME).string(), LOG_FILE_BYTES, LOG_FILES_KEPT, false, handlers);
        auto logger = std::make_shared<spdlog::logger>("penwick", sink);
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::warn);
        return logger;
    } catch (const spdlog::spdlog_ex& failure) {
        return null_logger(failure.what());
    }
}

std::shared_ptr<Plugins> build_plugins() {
    auto plugins = std::make_shared<Plugins>();
    Plugins* self = plugins.get();  // lives as long as the process

    // 1. The global hotkey service: no hotkeys yet, one press handler.
    plugins->hotkeys = platform::open_hotkey_service(
        [self](std::function<void()> work) {
            if (auto* app = self->app.load()) app->post(std::move(work));
        },
        [self](const platform::HotkeyEvent& event) {
            auto* app = self->app.load();
            auto* state = self->state.load();
            if (app && state) handle_hotkey_event(*app, *state, self->hotkey_presses, event);
        });
    // The capture's accessibility answer follows the focus from the start, so
    // that it knows the focused control at the first press.
    platform::follow_accessible_focus();
    // 2. The settings store: files in the application data directory.
    plugins->stores = platform::JsonStoreFolder();
    // 3. The logger.
    plugins->logger = build_logger();
    spdlog::set_default_logger(plugins->logger);
    // 4. The updater: built per check from this configuration.
    plugins->updater = update::UpdaterConfig::from_build();
    return plugins;
}

}  // namespace penwick::shell
