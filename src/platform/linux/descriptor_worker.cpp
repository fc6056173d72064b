#include "platform/linux/descriptor_worker.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/threads.hpp"

namespace penwick::platform {

Worker::Worker(WorkerTexts texts) : texts_(std::move(texts)) {}

Worker::~Worker() {
    stop();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

Result<void> Worker::start(WorkerConnection& connection) {
    connection_ = &connection;
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) return fail(std::string("cannot create the wake-up descriptor: ") + std::strerror(errno));
    try {
        thread_ = start_thread([this] { loop(); });
    } catch (const std::system_error& error) {
        return fail(std::string("cannot start the thread: ") + error.what());
    }
    std::lock_guard lock(mutex_);
    started_ = true;
    return {};
}

void Worker::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
}

std::optional<std::string> Worker::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return texts_.lost;
        if (stopping_ || !started_) return texts_.closed;
        queue_.push_back(std::move(job));
    }
    wake();
    return std::nullopt;
}

void Worker::wake() const {
    const std::uint64_t one = 1;
    while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Worker::loop() {
    for (;;) {
        std::deque<Job> jobs;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && queue_.empty()) break;
            jobs.swap(queue_);
        }
        for (auto& job : jobs) job(true);
        connection_->serve_events();
        if (connection_->lost()) break;
        if (connection_->events_queued()) continue;
        {
            // A wake-up read in an earlier round may have been for a call
            // queued since, or for the stop: neither may wait for the next event.
            std::lock_guard lock(mutex_);
            if (stopping_ || !queue_.empty()) continue;
        }
        int timeout_ms = -1;
        if (auto bound = connection_->sleep_bound()) timeout_ms = static_cast<int>(bound->count());
        pollfd fds[2] = {{connection_->descriptor(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) < 0) {
            if (errno == EINTR) continue;
            break;  // the descriptors themselves are gone: nothing more can be served
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
    }
    connection_->finish();
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) ended_ = true;
        left.swap(queue_);
    }
    for (auto& job : left) job(false);
}

}  // namespace penwick::platform
