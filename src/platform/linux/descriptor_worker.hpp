#pragma once
// One thread that owns one connection to a display server and does
// everything done on it: the calls other threads make (each waits for its
// answer) and, between them, the connection's events.
//
// The connection may be Xlib's, XCB's or libwayland's: the worker knows it
// only through what its owner does with it (WorkerConnection), so the X11
// clipboard's Xlib connection, the hotkeys' XCB one and the Wayland
// backend's connection run the same loop. A signal that
// interrupts the wait is retried. When the connection fails (the server went
// away, the client was killed), the thread ends, and every call still queued
// or made later fails with the worker's text for that instead of waiting.
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/result.hpp"

namespace penwick::platform {

// What the worker's owner does with its connection; called only on the
// worker's thread.
class WorkerConnection {
public:
    virtual ~WorkerConnection() = default;
    // The socket to the server.
    virtual int descriptor() const = 0;
    // Whether the connection has failed.
    virtual bool lost() const = 0;
    // Handles every event there is, without waiting for one.
    virtual void serve_events() = 0;
    // Whether events already read from the socket wait in the library's own
    // queue, where a wait for the socket does not see them.
    virtual bool events_queued() = 0;
    // How long the thread may sleep while nothing arrives; none for as long
    // as it takes.
    virtual std::optional<std::chrono::milliseconds> sleep_bound() { return std::nullopt; }
    // The thread's last work, once it stops or the connection is lost.
    virtual void finish() {}
};

struct WorkerTexts {
    std::string closed;  // a call made while the worker stops
    std::string lost;    // a call made once the connection failed
};

class Worker {
public:
    explicit Worker(WorkerTexts texts);
    ~Worker();  // stop()
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the thread on `connection`, which must outlive it (until stop()).
    Result<void> start(WorkerConnection& connection);

    // Runs the calls already queued, then finish(), and ends the thread. The
    // connection stays open: closing it is its owner's work, after this.
    void stop();

    bool on_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs `work` on the thread and waits for its answer; on the thread
    // itself, runs it at once. Fails without running it once the worker
    // stops or its connection is lost, and fails with the lost text when the
    // connection failed while it ran.
    template <class T>
    Result<T> call(std::function<Result<T>()> work);

private:
    // A queued call: run (true) or answered without running (false).
    using Job = std::function<void(bool run)>;

    // Queues `job`; the text of the refusal when it cannot be queued.
    std::optional<std::string> post(Job job);
    void wake() const;
    void loop();

    const WorkerTexts texts_;
    WorkerConnection* connection_ = nullptr;
    int wake_fd_ = -1;
    std::thread thread_;

    std::mutex mutex_;
    std::deque<Job> queue_;
    bool started_ = false;
    bool stopping_ = false;
    bool ended_ = false;  // the thread has ended: the connection failed
};

template <class T>
Result<T> Worker::call(std::function<Result<T>()> work) {
    if (on_thread()) return work();
    std::promise<Result<T>> answer;
    auto answered = answer.get_future();
    auto refused = post([&](bool run) {
        if (!run) {
            answer.set_value(fail(texts_.lost));
            return;
        }
        Result<T> result = work();
        if (connection_->lost()) result = fail(texts_.lost);
        answer.set_value(std::move(result));
    });
    if (refused) return fail(*refused);
    return answered.get();
}

}  // namespace penwick::platform
