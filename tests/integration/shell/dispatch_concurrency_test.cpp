// Page calls run concurrently: many calls of a command that waits on a slow
// server finish in about one server delay, and the loop stays free meanwhile.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/signal.hpp"
#include "shell/dispatcher.hpp"
#include "shell/plugins.hpp"
#include "support/fake_app.hpp"

namespace penwick::shell {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto SERVER_DELAY = std::chrono::milliseconds(1000);
constexpr int CALLS = 50;

class CountingResponder : public host::Responder {
public:
    CountingResponder(std::atomic<int>& answered, std::atomic<int>& good, runtime::OnceSignal& all, int total)
        : answered_(answered), good_(good), all_(all), total_(total) {}
    void respond(Result<OrderedJson> answer) override {
        if (answer && *answer == OrderedJson("slow answer")) ++good_;
        if (++answered_ == total_) all_.raise();
    }

private:
    std::atomic<int>& answered_;
    std::atomic<int>& good_;
    runtime::OnceSignal& all_;
    int total_;
};

// Answers every request after SERVER_DELAY, all of them at once: a thread per
// connection and a backlog that takes every call at the same time.
class SlowServer {
public:
    SlowServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 256) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) return;
                std::thread([connection] {
                    char request[4096];
                    (void)::read(connection, request, sizeof(request));
                    std::this_thread::sleep_for(SERVER_DELAY);
                    const std::string answer =
                        "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nslow answer";
                    (void)::write(connection, answer.data(), answer.size());
                    ::close(connection);
                }).detach();
            }
        });
    }
    ~SlowServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (acceptor_.joinable()) acceptor_.join();
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

TEST(DispatchConcurrency, CallsWaitingOnASlowServerRunSideBySide) {
    SlowServer server;
    const int port = server.port();
    ASSERT_GT(port, 0);

    std::vector<CommandRow> table;
    table.push_back(command("fetch_slowly", [port](CommandContext&) -> Result<Json> {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        auto response = client.Get("/slow");
        if (!response) return fail("request failed: " + httplib::to_string(response.error()));
        return Json(response->body);
    }));
    host::FakeApp app;
    auto panel = app.add_window("main");
    Dispatcher dispatcher(std::move(table), std::make_shared<runtime::StateRegistry>(), std::make_shared<Plugins>());

    std::atomic<int> answered{0};
    std::atomic<int> good{0};
    runtime::OnceSignal all;
    const auto start = Clock::now();
    for (int i = 0; i < CALLS; ++i) {
        auto responder = std::make_shared<CountingResponder>(answered, good, all, CALLS);
        ASSERT_TRUE(
            dispatcher.invoke_handler(app, host::Invocation{"fetch_slowly", Json::object(), "main", responder}));
    }
    // The dispatcher never waits for a command: every call was taken before
    // the first answer could exist, and window queries answer meanwhile.
    EXPECT_EQ(answered.load(), 0);
    EXPECT_TRUE(panel->is_visible().has_value());
    EXPECT_TRUE(panel->outer_size().has_value());
    EXPECT_EQ(answered.load(), 0);

    ASSERT_TRUE(all.wait_for(std::chrono::seconds(40)));
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(good.load(), CALLS);
    // One after the other they would take CALLS server delays.
    EXPECT_LT(elapsed, SERVER_DELAY * 3) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                                         << " ms";
}

}  // namespace
}  // namespace penwick::shell
