// The client against a plain-HTTP server on an ephemeral loopback port.
#include "net/http_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace penwick::net {
namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Token", "first");
            res.set_header("x-token", "second");
            res.set_content("hello body", "text/plain");
        });
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            last_headers_ = req.headers;
            res.set_content(req.body, "text/plain");
        });
        server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/hello");
        });
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(1500ms);
            res.set_content("late", "text/plain");
        });
        server_.Get("/pieces", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 3; ++i) {
                    sink.write("piece", 5);
                    std::this_thread::sleep_for(50ms);
                }
                // Holds the stream open until the test lets it go.
                for (int i = 0; i < 100 && !release_.load(); ++i) std::this_thread::sleep_for(20ms);
                sink.done();
                return true;
            });
        });
        // Redirects of a POST, each to /method, which says how it was asked.
        for (const auto& [path, status] : {std::pair{"/found", 302}, {"/see-other", 303}, {"/temporary", 307}}) {
            server_.Post(path, [status = status](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_header("Location", "/method");
            });
        }
        server_.Get("/method",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("GET", "text/plain"); });
        server_.Post("/method", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("POST " + req.body, "text/plain");
        });
        // Announces 100 bytes, writes 5 and closes the connection.
        server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("brok", 4);
                return false;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    void TearDown() override {
        release_ = true;
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    httplib::Headers last_headers_;
    std::atomic<bool> release_{false};
};

TEST_F(HttpClientTest, ReadsStatusFirstHeaderCaseInsensitivelyAndBody) {
    HttpClient client(ClientKind::Service);
    auto response = client.send(Request::get(url("/hello")));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->is_success());
    EXPECT_EQ(response->body, "hello body");
    EXPECT_EQ(response->header("X-TOKEN"), "first");
    EXPECT_EQ(response->header("missing"), std::nullopt);
}

TEST_F(HttpClientTest, PostsJsonWithContentTypeBearerAndNoUserAgent) {
    HttpClient client(ClientKind::Llm);
    auto request = Request::post_json(url("/echo"), Json{{"text", "hé"}, {"stream", true}});
    request.bearer(std::string("tok")).bearer(std::nullopt);
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, R"({"stream":true,"text":"hé"})");
    std::lock_guard lock(mutex_);
    EXPECT_EQ(last_headers_.count("Authorization"), 1u);
    EXPECT_EQ(last_headers_.find("Authorization")->second, "Bearer tok");
    EXPECT_EQ(last_headers_.find("Content-Type")->second, "application/json");
    EXPECT_EQ(last_headers_.count("User-Agent"), 0u);
    EXPECT_EQ(last_headers_.count("Expect"), 0u);
}

TEST_F(HttpClientTest, RedirectsFollowedOnlyByTheKindsThatFollowThem) {
    for (auto kind : {ClientKind::Service, ClientKind::Llm}) {
        auto kept = HttpClient(kind).send(Request::get(url("/moved")));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status, 302);
        EXPECT_EQ(kept->header("location"), "/hello");
    }

    auto followed = HttpClient(ClientKind::Analytics).send(Request::get(url("/moved")));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "hello body");
    EXPECT_EQ(followed->header("location"), std::nullopt);
}

// A followed 302 or 303 turns a POST into a GET without its body; a 307
// repeats the POST with it.
TEST_F(HttpClientTest, FollowedRedirectsOfAPost) {
    const std::pair<const char*, const char*> cases[] = {
        {"/found", "GET"}, {"/see-other", "GET"}, {"/temporary", R"(POST {"a":1})"}};
    for (const auto& [path, want] : cases) {
        auto response = HttpClient(ClientKind::Analytics).send(Request::post_json(url(path), Json{{"a", 1}}));
        ASSERT_TRUE(response) << path << ": " << response.error();
        EXPECT_EQ(response->status, 200) << path;
        EXPECT_EQ(response->body, want) << path;
    }
}

// send_receiving tells a failure before the head from one in the body.
TEST_F(HttpClientTest, ReceivingKeepsTheHeadWhenTheBodyBreaksOff) {
    HttpClient client(ClientKind::Service);
    auto broken = client.send_receiving(Request::get(url("/broken")));
    ASSERT_TRUE(broken) << broken.error();
    EXPECT_EQ(broken->response.status, 503);
    EXPECT_EQ(broken->response.body, "brok");
    ASSERT_TRUE(broken->body_error);
    EXPECT_FALSE(broken->body_error->empty());
    EXPECT_FALSE(client.send(Request::get(url("/broken"))));

    auto whole = client.send_receiving(Request::get(url("/hello")));
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->response.body, "hello body");
    EXPECT_EQ(whole->body_error, std::nullopt);

    auto refused = client.send_receiving(Request::get("http://127.0.0.1:1/"));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

TEST_F(HttpClientTest, WholeRequestLimitEndsASlowAnswer) {
    HttpClient client(ClientOptions{false, 300ms});
    const auto start = std::chrono::steady_clock::now();
    auto response = client.send(Request::get(url("/slow")));
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().find("imeout"), std::string::npos) << response.error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
}

TEST_F(HttpClientTest, TransportFailuresAreTexts) {
    HttpClient client(ClientKind::Service);
    for (const std::string address : {"not a url", "ftp://127.0.0.1/x", "127.0.0.1:1/x", "http://127.0.0.1:1/x"}) {
        auto response = client.send(Request::get(address));
        ASSERT_FALSE(response) << address;
        EXPECT_FALSE(response.error().empty());
    }
}

TEST_F(HttpClientTest, StreamsPiecesAsTheyArriveAndCancelsFromTheHandler) {
    HttpClient client(ClientKind::Llm);
    std::vector<std::string> pieces;
    long head_status = 0;
    auto streamed = client.send_streaming(
        Request::get(url("/pieces")),
        [&](const Response& head) {
            head_status = head.status;
            return true;
        },
        [&](std::string_view piece) {
            pieces.emplace_back(piece);
            return pieces.size() < 2;
        });
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_TRUE(streamed->cancelled);
    EXPECT_EQ(head_status, 200);
    EXPECT_EQ(streamed->head.status, 200);
    EXPECT_EQ(pieces, (std::vector<std::string>{"piece", "piece"}));
}

TEST_F(HttpClientTest, HeadHandlerCanStopBeforeTheBody) {
    HttpClient client(ClientKind::Llm);
    int pieces = 0;
    auto streamed = client.send_streaming(
        Request::get(url("/hello")), [](const Response&) { return false; },
        [&](std::string_view) { return ++pieces, true; });
    ASSERT_TRUE(streamed);
    EXPECT_TRUE(streamed->cancelled);
    EXPECT_EQ(pieces, 0);
}

TEST_F(HttpClientTest, AnOpenStreamDoesNotHoldUpOtherRequests) {
    HttpClient shared(ClientKind::Llm);
    std::promise<void> first_piece;
    auto stream = std::async(std::launch::async, [&] {
        bool told = false;
        return shared.send_streaming(
            Request::get(url("/pieces")), [](const Response&) { return true; },
            [&](std::string_view) {
                if (!told) first_piece.set_value(), told = true;
                return true;
            });
    });
    ASSERT_EQ(first_piece.get_future().wait_for(5s), std::future_status::ready);
    // The stream is still open; other requests on the same client finish meanwhile.
    std::vector<std::future<Result<Response>>> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(std::async(std::launch::async, [&] { return shared.send(Request::get(url("/hello"))); }));
    }
    for (auto& other : others) {
        ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
        auto r = other.get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "hello body");
    }
    EXPECT_EQ(stream.wait_for(0s), std::future_status::timeout);
    release_ = true;
    auto done = stream.get();
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->cancelled);
}

}  // namespace
}  // namespace penwick::net
