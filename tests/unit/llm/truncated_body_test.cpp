// The service clients against a plain-HTTP server on an ephemeral loopback
// port whose answers break off in the middle of their body, or run far too
// long.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <thread>

#include "base/echo.hpp"

#include "llm/actions.hpp"
#include "llm/flags.hpp"
#include "llm/stream.hpp"
#include "support/fake_app.hpp"

namespace penwick::llm {
namespace {

class TruncatedBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Announces 200 bytes, writes a few and closes the connection.
        server_.Get(R"(/(\d+)/v1/(actions|flags))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content_provider(200, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("[{\"key\"", 7);
                return false;
            });
        });
        // A refused run whose error body of 50 MB begins with the bearer token echoed.
        server_.Post("/v1/run/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 500;
            const std::string head = "echo: " + req.get_header_value("Authorization") + " ";
            res.set_content_provider(50u << 20, "text/plain",
                                     [head](size_t offset, size_t length, httplib::DataSink& sink) {
                                         std::string piece(std::min<std::size_t>(length, 64 * 1024), 'x');
                                         if (offset == 0) piece.replace(0, head.size(), head);
                                         sink.write(piece.data(), piece.size());
                                         return true;
                                     });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auth_.signal_startup_ready();
    }
    void TearDown() override {
        server_.stop();
        thread_.join();
    }
    std::string api_host(int status) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(status);
    }
    static TokenRenewal no_renewal() {
        return {[](host::App&, auth::AuthState&) -> Result<void> { return fail("not expected"); }, [] {}};
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    host::FakeApp app_;
    auth::AuthState auth_;
};

// The head arrived, so a body that breaks off is an unreadable answer, not a
// failed send; the status is still judged before the body.
TEST_F(TruncatedBodyTest, ABodyThatBreaksOffIsAReadFailure) {
    struct Case {
        int status;
        std::string actions_error;  // the whole text, or a prefix when it ends in ": "
        std::string flags_error;
    };
    const Case cases[] = {
        {200, "Failed to parse actions response: ", "Failed to parse feature flags response: "},
        {500, "API returned status 500 Internal Server Error", "API returned status 500 Internal Server Error"},
        {401, "unauthenticated", "auth-required"},
    };
    for (const auto& c : cases) {
        auto matches = [](const std::string& error, const std::string& want) {
            return want.ends_with(": ") ? error.starts_with(want) && error.size() > want.size() : error == want;
        };
        auto actions = fetch_actions(app_, auth_, api_host(c.status), no_renewal());
        ASSERT_FALSE(actions) << c.status;
        EXPECT_TRUE(matches(actions.error(), c.actions_error)) << c.status << ": " << actions.error();

        auto flags = fetch_feature_flags(app_, auth_, api_host(c.status), no_renewal());
        ASSERT_FALSE(flags) << c.status;
        EXPECT_TRUE(matches(flags.error(), c.flags_error)) << c.status << ": " << flags.error();
    }
}

// The error chunk of a run is a few kilobytes whatever the body, and shows no token.
TEST_F(TruncatedBodyTest, AHugeErrorBodyGivesABoundedErrorChunkWithoutTheToken) {
    const std::string token = "at-huge-error-body-0123456789";
    auth_.set_access_token(token);
    auto client = net::HttpClient::build(net::ClientKind::Llm);
    ASSERT_TRUE(client) << client.error();
    const StreamRun run{"req-1", "hello", "echo", auth_.get_access_token(),
                        "http://127.0.0.1:" + std::to_string(port_)};
    run_llm_stream(app_, run, *client, std::make_shared<std::atomic<bool>>(false));
    const auto events = app_.emitted();
    ASSERT_EQ(events.size(), 1u);
    const std::string error = events[0].payload["error"].get<std::string>();
    EXPECT_TRUE(error.starts_with("API error 500 Internal Server Error: echo: Bearer [secret] xxx"))
        << error.substr(0, 80);
    EXPECT_TRUE(error.ends_with(" more bytes)")) << error.substr(error.size() - 40);
    EXPECT_LT(error.size(), MAX_ECHO_BYTES + 128);
    EXPECT_EQ(error.find(token), std::string::npos);
}

}  // namespace
}  // namespace penwick::llm
