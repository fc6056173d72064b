#pragma once
// A one-shot signal: raised at most once, wakes every waiter; later waiters do
// not wait at all.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace penwick::runtime {

class OnceSignal {
public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        cv_.notify_all();
    }
    bool is_raised() const {
        std::lock_guard lock(mutex_);
        return raised_;
    }
    // Answers true when the signal was raised before the timeout ran out.
    bool wait_for(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [this] { return raised_; });
    }
    void wait() const {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return raised_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool raised_ = false;
};

}  // namespace penwick::runtime
