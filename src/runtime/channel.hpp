#pragma once
// A small multi-producer channel with close and a timed receive.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace penwick::runtime {

template <class T>
class Channel {
public:
    // Answers false when the channel is closed.
    bool send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            items_.push_back(std::move(value));
        }
        cv_.notify_one();
        return true;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        cv_.notify_all();
    }
    // Waits for an item; none when closed and drained.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !items_.empty() || closed_; });
        return take_locked();
    }
    // Waits at most `timeout`; none on time-out or when closed and drained.
    std::optional<T> receive_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [this] { return !items_.empty() || closed_; });
        return take_locked();
    }
    std::optional<T> try_receive() {
        std::lock_guard lock(mutex_);
        return take_locked();
    }

private:
    std::optional<T> take_locked() {
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace penwick::runtime
