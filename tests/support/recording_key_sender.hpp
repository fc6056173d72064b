#pragma once
// A keyboard simulator for tests: records every accepted call, in order, into
// a log that outlives it, and refuses a chosen call. Like the real one it
// releases, when discarded, every key it pressed and did not release.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/key_sender.hpp"

namespace penwick::platform {

struct KeyCall {
    int sender = 0;  // which simulator sent it
    Key key;
    KeyAction action;
    bool on_discard = false;  // sent by the simulator's release on discard

    bool operator==(const KeyCall&) const = default;
};

class KeyLog {
public:
    void add(KeyCall call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    std::vector<KeyCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<KeyCall> calls_;
};

class RecordingKeySender : public KeySender {
public:
    explicit RecordingKeySender(std::shared_ptr<KeyLog> log, int id = 0) : log_(std::move(log)), id_(id) {}
    ~RecordingKeySender() override {
        for (Key key : pressed_) log_->add({id_, key, KeyAction::Release, true});
    }

    // The 0-based index of the call to refuse.
    std::optional<std::size_t> refuse_call;
    // Time each call takes, to widen the window in which calls could interleave.
    std::chrono::milliseconds call_time{0};
    // Runs after each accepted call (a test's stand-in for the focused application).
    std::function<void(Key, KeyAction)> on_send;

    Result<void> send(Key key, KeyAction action) override {
        if (call_time.count() > 0) std::this_thread::sleep_for(call_time);
        const std::size_t index = calls_++;
        if (refuse_call && *refuse_call == index) return fail("The system did not accept the key events");
        log_->add({id_, key, action, false});
        if (action == KeyAction::Press) pressed_.insert(key);
        if (action == KeyAction::Release) pressed_.erase(key);
        if (on_send) on_send(key, action);
        return {};
    }

private:
    std::shared_ptr<KeyLog> log_;
    int id_;
    std::size_t calls_ = 0;
    std::set<Key> pressed_;
};

}  // namespace penwick::platform
