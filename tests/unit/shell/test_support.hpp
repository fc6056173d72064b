#pragma once
// Shared pieces of the shell's tests: a responder that records its one answer,
// and plugins made of fakes.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <random>

#include "host/app.hpp"
#include "shell/plugins.hpp"
#include "support/fake_hotkey_service.hpp"

namespace penwick::shell::testing {

class RecordingResponder : public host::Responder {
public:
    void respond(Result<OrderedJson> answer) override {
        std::lock_guard lock(mutex_);
        ++count_;
        if (count_ == 1) promise_.set_value(std::move(answer));
    }
    // Waits for the answer; none when it did not come in time.
    std::optional<Result<OrderedJson>> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (future_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
        return future_.get();
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    int count_ = 0;
    std::promise<Result<OrderedJson>> promise_;
    std::future<Result<OrderedJson>> future_ = promise_.get_future();
};

inline host::Invocation invocation(std::string command, Json args, std::shared_ptr<RecordingResponder> responder,
                                   std::string window = "main") {
    return host::Invocation{std::move(command), std::move(args), std::move(window), std::move(responder)};
}

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("penwick-shell-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Plugins made of fakes: the scripted hotkey service and a store in `folder`.
inline std::shared_ptr<Plugins> fake_plugins(const std::filesystem::path& folder,
                                             platform::FakeHotkeyService** hotkeys = nullptr) {
    auto plugins = std::make_shared<Plugins>();
    auto service = std::make_unique<platform::FakeHotkeyService>();
    if (hotkeys) *hotkeys = service.get();
    plugins->hotkeys = std::move(service);
    plugins->stores = platform::JsonStoreFolder(folder);
    plugins->updater = update::UpdaterConfig::from_build();
    return plugins;
}

}  // namespace penwick::shell::testing
