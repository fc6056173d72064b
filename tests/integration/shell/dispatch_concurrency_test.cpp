// Page calls run concurrently: many calls of a command that waits on a slow
// server finish in about one server delay, and the loop stays free meanwhile.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/fake_app.hpp"
#include "runtime/signal.hpp"
#include "shell/dispatcher.hpp"
#include "shell/plugins.hpp"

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

TEST(DispatchConcurrency, CallsWaitingOnASlowServerRunSideBySide) {
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(CALLS + 8); };
    server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(SERVER_DELAY);
        response.set_content("slow answer", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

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
        ASSERT_TRUE(dispatcher.invoke_handler(app, host::Invocation{"fetch_slowly", Json::object(), "main", responder}));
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
    EXPECT_LT(elapsed, SERVER_DELAY * 5) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";

    server.stop();
    serving.join();
}

}  // namespace
}  // namespace penwick::shell
