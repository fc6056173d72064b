#include "runtime/task_pool.hpp"

#include "base/fatal.hpp"
#include "platform/threads.hpp"

namespace penwick::runtime {

TaskPool::TaskPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    drained_.wait(lock, [this] { return threads_ == 0; });
}

void TaskPool::submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ >= queue_.size()) {
        wake_.notify_one();
        return;
    }
    if (threads_ < max_threads_) {
        ++threads_;
        // Detached: the destructor waits on the thread count instead of joining.
        platform::start_thread([this] { worker_loop(); }).detach();
    }
}

void TaskPool::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woke) break;  // idle too long
            continue;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        run_reporting_fatal(task);
        task = nullptr;  // destroy captures outside the lock
        lock.lock();
    }
    --threads_;
    if (threads_ == 0) drained_.notify_all();
}

}  // namespace penwick::runtime
