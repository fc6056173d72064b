#pragma once
// For the tests of a real hotkey service: a stand-in event loop, whose
// posted work runs in order on its own thread, and the hotkey events its
// handler receives, kept for the test to wait on (with whether each came on
// the loop's thread).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

#include "platform/hotkey_service.hpp"

namespace penwick {
namespace platform {
// Failure messages name the state instead of dumping its bytes.
inline void PrintTo(HotkeyState state, std::ostream* out) {
    *out << (state == HotkeyState::Pressed ? "Pressed" : "Released");
}
}  // namespace platform

namespace testing {

using namespace std::chrono_literals;

class HotkeyLoop {
public:
    HotkeyLoop() : thread_([this] { run(); }) {}
    ~HotkeyLoop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    platform::PostToLoop poster() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
            wake_.notify_all();
        };
    }
    platform::HotkeyHandler recorder() {
        return [this](const platform::HotkeyEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back({event, std::this_thread::get_id() == thread_.get_id()});
            wake_.notify_all();
        };
    }
    // The next event, or nothing once `within` has passed.
    std::optional<std::pair<platform::HotkeyEvent, bool>> next_event(std::chrono::milliseconds within = 5s) {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, within, [&] { return !events_.empty(); })) return std::nullopt;
        auto event = events_.front();
        events_.pop_front();
        return event;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop_ || !work_.empty(); });
            if (work_.empty()) return;
            auto work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    std::deque<std::pair<platform::HotkeyEvent, bool>> events_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace testing
}  // namespace penwick
