// The descriptor worker's loop, on a socket pair that stands in for the connection to
// the server: one end is the worker's, the test writes "events" to the other.
#include "platform/linux/descriptor_worker.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace penwick::platform {
namespace {

const WorkerTexts TEXTS{.closed = "closed", .lost = "lost"};

class SocketConnection final : public WorkerConnection {
public:
    SocketConnection() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        mine_ = fds[0];
        peer_ = fds[1];
    }
    ~SocketConnection() override {
        ::close(mine_);
        close_peer();
    }

    // The server's side: an event, or the connection's end.
    void send_event() { ASSERT_EQ(::write(peer_, "e", 1), 1); }
    void close_peer() {
        if (peer_ >= 0) ::close(std::exchange(peer_, -1));
    }
    void mark_lost() { lost_ = true; }

    // Waits until `done` holds of the connection's counts.
    template <class F>
    void wait_until(F done) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done(*this); });
    }

    int descriptor() const override { return mine_; }
    bool lost() const override { return lost_; }
    void serve_events() override {
        char buffer[64];
        ssize_t got = 0;
        std::lock_guard lock(mutex_);
        while ((got = ::read(mine_, buffer, sizeof buffer)) > 0) events += static_cast<int>(got);
        if (got == 0) lost_ = true;  // the peer closed its end
        ++rounds;
        changed_.notify_all();
    }
    bool events_queued() override { return false; }
    std::optional<std::chrono::milliseconds> sleep_bound() override { return bound; }
    void finish() override {
        std::lock_guard lock(mutex_);
        ++finished;
        changed_.notify_all();
    }

    // Read under wait_until, or once the worker stopped.
    int events = 0;
    int rounds = 0;
    int finished = 0;
    std::optional<std::chrono::milliseconds> bound;

private:
    int mine_ = -1;
    int peer_ = -1;
    std::atomic<bool> lost_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

TEST(X11Worker, RunsCallsOnItsThreadAndServesEventsBetweenThem) {
    SocketConnection connection;
    Worker worker(TEXTS);
    ASSERT_TRUE(worker.start(connection));

    const auto caller = std::this_thread::get_id();
    auto ran_on = worker.call<std::thread::id>([] { return Result<std::thread::id>(std::this_thread::get_id()); });
    ASSERT_TRUE(ran_on);
    EXPECT_NE(*ran_on, caller);
    // A call made on the thread itself runs at once instead of waiting for itself.
    auto nested = worker.call<int>([&] { return worker.call<int>([] { return Result<int>(7); }); });
    EXPECT_EQ(nested, Result<int>(7));

    connection.send_event();
    connection.send_event();
    connection.wait_until([](const SocketConnection& c) { return c.events == 2; });
    EXPECT_EQ(worker.call<int>([] { return Result<int>(1); }), Result<int>(1));
}

TEST(X11Worker, WithASleepBoundServesAgainWithoutAnEvent) {
    SocketConnection connection;
    connection.bound = std::chrono::milliseconds(1);
    Worker worker(TEXTS);
    ASSERT_TRUE(worker.start(connection));
    connection.wait_until([](const SocketConnection& c) { return c.rounds >= 3; });
    worker.stop();
    EXPECT_EQ(connection.events, 0);
}

TEST(X11Worker, ALostConnectionEndsTheThreadAndFailsEveryCallWithItsText) {
    {
        // Lost while a call ran: that call's answer cannot be trusted.
        SocketConnection connection;
        Worker worker(TEXTS);
        ASSERT_TRUE(worker.start(connection));
        auto answer = worker.call<int>([&] {
            connection.mark_lost();
            return Result<int>(1);
        });
        EXPECT_EQ(answer, Result<int>(fail("lost")));
        connection.wait_until([](const SocketConnection& c) { return c.finished == 1; });
        EXPECT_EQ(worker.call<int>([] { return Result<int>(1); }), Result<int>(fail("lost")));
    }
    {
        // The server closed the connection while the thread slept.
        SocketConnection connection;
        Worker worker(TEXTS);
        ASSERT_TRUE(worker.start(connection));
        connection.close_peer();
        connection.wait_until([](const SocketConnection& c) { return c.finished == 1; });
        EXPECT_EQ(worker.call<int>([] { return Result<int>(1); }), Result<int>(fail("lost")));
    }
}

TEST(X11Worker, StopAnswersWhatIsQueuedThenFinishesOnce) {
    SocketConnection connection;
    Worker worker(TEXTS);
    ASSERT_TRUE(worker.start(connection));

    // The first call holds the thread until a second one is queued behind it
    // and the stop has begun.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, release = false;
    std::thread first([&] {
        (void)worker.call<int>([&] {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            return Result<int>(1);
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    Result<int> second_answer = fail("never answered");
    std::thread second([&] { second_answer = worker.call<int>([] { return Result<int>(2); }); });
    // The second call is queued once the worker's wake-up is pending; the
    // stop below waits for both either way.
    std::thread stopper([&] { worker.stop(); });
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    first.join();
    second.join();
    stopper.join();
    EXPECT_TRUE(second_answer == Result<int>(2) || second_answer == Result<int>(fail("closed")));
    EXPECT_EQ(connection.finished, 1);
    EXPECT_EQ(worker.call<int>([] { return Result<int>(3); }), Result<int>(fail("closed")));
}

std::atomic<int> signals_seen{0};

TEST(X11Worker, ASignalInterruptingTheWaitIsNoFailure) {
    struct sigaction action {};
    action.sa_handler = [](int) { ++signals_seen; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    SocketConnection connection;
    Worker worker(TEXTS);
    ASSERT_TRUE(worker.start(connection));
    auto thread = worker.call<pthread_t>([] { return Result<pthread_t>(::pthread_self()); });
    ASSERT_TRUE(thread);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(::pthread_kill(*thread, SIGUSR1), 0);
        while (signals_seen < i) std::this_thread::yield();
        EXPECT_EQ(worker.call<int>([] { return Result<int>(1); }), Result<int>(1));
    }
    connection.send_event();
    connection.wait_until([](const SocketConnection& c) { return c.events == 1; });
    worker.stop();
    EXPECT_EQ(connection.finished, 1);
    ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace penwick::platform
