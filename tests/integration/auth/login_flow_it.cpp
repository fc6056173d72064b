// The browser sign-in flow over real sockets, against the development service.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "auth/callback_pages.hpp"
#include "auth/device_info.hpp"
#include "auth/encoding.hpp"
#include "auth/pkce.hpp"
#include "base/build_config.hpp"
#include "base/json.hpp"
#include "net/http_client.hpp"
#include "support.hpp"
#include "support/tcp_table.hpp"

namespace penwick::auth::it {
namespace {

class LoginFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.healthy()) << "the development service is not running on 127.0.0.1:8080";
        dev.reset();
        ASSERT_TRUE(callback_port_bindable());
    }
    void TearDown() override { EXPECT_TRUE(callback_port_bindable()) << "the callback port was left bound"; }
    testing::DevService dev;
};

TEST_F(LoginFlow, RequestTable) {
    // The exchange's client follows redirects and has no overall limit.
    EXPECT_TRUE(net::options_for(net::ClientKind::IdentityProvider).follow_redirects);
    EXPECT_FALSE(net::options_for(net::ClientKind::IdentityProvider).total_timeout);
    struct Row {
        std::string first_line;  // "S" stands for the flow's state; empty: connect and close
        std::string answer;      // exact, or the prefix when it ends with "…"
        std::string page;        // the page message written back; "" nothing; "fixed" the fixed page
    };
    const Row rows[] = {
        {"GET /any?code=abc&state=S HTTP/1.1", "Token exchange error: …", "Token exchange returned an error"},
        {"GET /any HTTP/1.1", "No query parameters in callback", ""},
        {"", "Invalid callback request", ""},
        {"GET /any?error=access_denied HTTP/1.1", "Login failed: access_denied — ", "fixed"},
        {"GET /any?error=access_denied&error_description=no%20thanks HTTP/1.1",
         "Login failed: access_denied — no thanks", "fixed"},
        {"GET /any?code=a&state=x&state=S HTTP/1.1", "Token exchange error: …", "Token exchange returned an error"},
        {"GET /any?state=S HTTP/1.1", "No code in callback", "No authorization code received"},
        {"GET /any?code=a HTTP/1.1", "No state in callback", "No state parameter in callback"},
        {"GET /any?code=a&state=S%2 HTTP/1.1", "State mismatch — possible CSRF",
         "State mismatch — possible CSRF attack"},
        {"GET /any?code=a&state=%FF HTTP/1.1", "State mismatch — possible CSRF",
         "State mismatch — possible CSRF attack"},
        {"GET /any?code&state=S HTTP/1.1", "No code in callback", "No authorization code received"},
        {"GET /any?code=&state=S HTTP/1.1", "Token exchange error: …", "Token exchange returned an error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first_line.empty() ? "(nothing sent)" : row.first_line);
        dev.reset();
        BackgroundFlow flow;
        const std::string state = flow.state();
        ASSERT_EQ(state.size(), 22u);
        std::string line = row.first_line;
        if (auto at = line.find("state=S"); at != std::string::npos) line.replace(at + 6, 1, state);
        const std::string written = exchange_with_listener(line.empty() ? "" : line + "\r\nHost: 127.0.0.1\r\n\r\n");
        auto outcome = flow.result();
        ASSERT_FALSE(outcome.has_value());
        if (row.answer.ends_with("…")) {
            EXPECT_TRUE(outcome.error().starts_with(row.answer.substr(0, row.answer.size() - 3))) << outcome.error();
        } else {
            EXPECT_EQ(outcome.error(), row.answer);
        }
        if (row.page.empty()) {
            EXPECT_EQ(written, "");
        } else if (row.page == "fixed") {
            EXPECT_EQ(written, login_fixed_error_page());
        } else {
            EXPECT_EQ(written, login_error_page(row.page));
        }
        EXPECT_TRUE(callback_port_bindable());
    }
}

TEST_F(LoginFlow, ExchangeCarriesTheDecodedCode) {
    BackgroundFlow flow;
    const std::string state = flow.state();
    exchange_with_listener("GET /cb?code=ab%2Fc&state=" + state + " HTTP/1.1\r\n\r\n");
    ASSERT_FALSE(flow.result().has_value());
    auto seen = dev.requests("/idp/oauth/token");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Json::parse(seen[0]["body"].get<std::string>())["code"], "ab/c");
}

TEST_F(LoginFlow, ExchangeFailures) {
    struct Row {
        Json rule;
        std::string answer_prefix;
        std::string page;
    };
    const Row rows[] = {
        {{{"status", 500}, {"body", "boom"}}, "Token exchange error: boom", "Token exchange returned an error"},
        {{{"status", 200}, {"body", "not json"}, {"headers", {{"Content-Type", "text/plain"}}}},
         "Failed to parse token response: ",
         "Failed to parse token response"},
        {{{"status", 200}, {"body", {{"access_token", 5}, {"refresh_token", "r"}}}},
         "No access_token in response",
         "No access token in response"},
        {{{"drop", true}}, "Token exchange failed: ", "Token exchange request failed"},
        // The reader's message would quote the token it was reading.
        {{{"status", 200}, {"body", R"x({"access_token": "at-SECRET-1", "refresh_token": "rt-SECRET-2)x"}},
         "Failed to parse token response: ",
         "Failed to parse token response"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule.dump());
        dev.reset();
        Json rule = row.rule;
        rule["route"] = "/idp/oauth/token";
        rule["times"] = 1;
        dev.behave(rule);
        BackgroundFlow flow;
        const std::string state = flow.state();
        const std::string written = exchange_with_listener("GET /?code=c&state=" + state + " HTTP/1.1\r\n\r\n");
        auto outcome = flow.result();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(outcome.error().starts_with(row.answer_prefix)) << outcome.error();
        EXPECT_EQ(outcome.error().find("SECRET"), std::string::npos) << outcome.error();
        if (row.answer_prefix.ends_with(": ")) {
            EXPECT_GT(outcome.error().size(), row.answer_prefix.size()) << "the cause follows the prefix";
        }
        EXPECT_EQ(written, login_error_page(row.page));
    }
}

TEST_F(LoginFlow, SecondConnectionIsNeverAnswered) {
    BackgroundFlow flow;
    flow.wait_listening();
    asio::io_context io;
    asio::ip::tcp::socket first(io);
    first.connect({asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT});
    ASSERT_TRUE(testing::eventually([] { return testing::waiting_connections(LOGIN_CALLBACK_PORT) == 0; }))
        << "the first connection is accepted";
    auto second =
        std::async(std::launch::async, [] { return exchange_with_listener("GET /?code=x HTTP/1.1\r\n\r\n"); });
    ASSERT_TRUE(testing::eventually([] { return testing::waiting_connections(LOGIN_CALLBACK_PORT) == 1; }))
        << "the second connection waits in the queue";
    asio::write(first, asio::buffer(std::string("GET /nothing HTTP/1.1\r\n\r\n")));
    EXPECT_EQ(flow.result().error(), "No query parameters in callback");
    EXPECT_EQ(second.get(), "");
}

TEST_F(LoginFlow, NothingArrivesWithinTheWait) {
    LoginFlowOptions options;
    options.wait = 300ms;
    BackgroundFlow idle(options);
    EXPECT_EQ(idle.result().error(), "Login timed out — no callback received within 2 minutes");
    EXPECT_TRUE(callback_port_bindable());

    // A connection that sends nothing is bound by the same deadline.
    BackgroundFlow silent(options);
    silent.wait_listening();
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.result().error(), "Login timed out — no callback received within 2 minutes");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(LoginFlow, ListensOnTheLoopbackAddressOnly) {
    BackgroundFlow flow;
    flow.wait_listening();
    // 127.0.0.2 is this machine too: a listener on every address would take it.
    asio::io_context io;
    asio::ip::tcp::socket other(io);
    asio::error_code ec;
    other.connect({asio::ip::make_address_v4("127.0.0.2"), LOGIN_CALLBACK_PORT}, ec);
    EXPECT_EQ(ec, asio::error::connection_refused) << ec.message();
    flow.cancel.notify();
    EXPECT_EQ(flow.result().error(), "__login_cancelled__");
}

TEST_F(LoginFlow, TheReadKeepsTheDeadlineOfTheWait) {
    LoginFlowOptions options;
    options.wait = 1000ms;
    const auto start = std::chrono::steady_clock::now();
    BackgroundFlow flow(options);
    flow.wait_listening();
    // When the connection comes is the point here: late in the wait.
    std::this_thread::sleep_until(start + 700ms);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT});
    EXPECT_EQ(flow.result().error(), "Login timed out — no callback received within 2 minutes");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the read had a deadline of its own";
}

TEST_F(LoginFlow, CancelWhileWaitingOrReading) {
    BackgroundFlow waiting;
    waiting.wait_listening();
    waiting.cancel.notify();
    EXPECT_EQ(waiting.result().error(), "__login_cancelled__");
    EXPECT_TRUE(callback_port_bindable());

    BackgroundFlow reading;
    reading.wait_listening();
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT});
    ASSERT_TRUE(testing::eventually([] { return testing::waiting_connections(LOGIN_CALLBACK_PORT) == 0; }))
        << "the connection is accepted and the flow reads";
    reading.cancel.close();  // dropping the sender cancels too
    EXPECT_EQ(reading.result().error(), "__login_cancelled__");
}

TEST_F(LoginFlow, CancelledBeforeBindingOpensNothing) {
    auto [sender, receiver] = make_cancel_channel();
    sender.notify();
    bool opened = false;
    LoginFlowOptions options;
    options.open_browser = [&](const std::string&) -> Result<void> {
        opened = true;
        return {};
    };
    EXPECT_EQ(run_login_flow(receiver, options).error(), "__login_cancelled__");
    EXPECT_FALSE(opened);
}

// Without a browser the attempt answers at once, says so on standard error
// and lets go of the port; it does not wait for a callback nobody will send.
TEST_F(LoginFlow, BrowserFailureAnswersAtOnceAndFreesThePort) {
    auto [sender, receiver] = make_cancel_channel();
    LoginFlowOptions options;
    options.wait = std::chrono::hours(1);
    options.open_browser = [&](const std::string&) -> Result<void> { return fail("no browser here"); };
    ::testing::internal::CaptureStderr();
    auto flow = std::async(std::launch::async, [&] { return run_login_flow(receiver, options); });
    const bool answered = flow.wait_for(60s) == std::future_status::ready;
    if (!answered) sender.notify();
    auto outcome = flow.get();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered) << "the attempt waited for a callback";
    EXPECT_EQ(outcome.error(), "Failed to open browser: no browser here");
    EXPECT_NE(printed.find("[auth] no browser could be opened: no browser here\n"), std::string::npos) << printed;
    EXPECT_TRUE(callback_port_bindable());
}

TEST_F(LoginFlow, PortHeldElsewhereFailsToBind) {
    asio::io_context io;
    asio::ip::tcp::acceptor other(io, {asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT});
    auto [sender, receiver] = make_cancel_channel();
    auto outcome = run_login_flow(receiver, {});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(outcome.error().starts_with("Failed to bind callback listener: ")) << outcome.error();
    other.close();
}

TEST_F(LoginFlow, NewerFlowWaitsForTheOlderToReleaseThePort) {
    BackgroundFlow older;
    older.wait_listening();
    LoginFlowOptions options;
    BackgroundFlow newer(options);
    // The newer flow waits for the port instead of failing to bind ...
    EXPECT_EQ(newer.address.wait_for(300ms), std::future_status::timeout);
    older.cancel.notify();
    EXPECT_EQ(older.result().error(), "__login_cancelled__");
    // ... and listens as soon as the older one let go.
    EXPECT_FALSE(newer.wait_listening().empty());
    newer.cancel.notify();
    EXPECT_EQ(newer.result().error(), "__login_cancelled__");
}

TEST_F(LoginFlow, WaitForThePortIsBounded) {
    BackgroundFlow older;
    older.wait_listening();
    LoginFlowOptions options;
    options.port_release_wait = 200ms;
    auto [sender, receiver] = make_cancel_channel();
    auto start = std::chrono::steady_clock::now();
    auto outcome = run_login_flow(receiver, options);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(outcome.error().starts_with("Failed to bind callback listener: ")) << outcome.error();
    older.cancel.notify();
    older.result();
}

// Debian's Chromium, trusting the development certificate through its NSS
// database as the README says, walks the whole sign-in: the provider's
// redirect, the website's forward page, the listener and the final page.
TEST_F(LoginFlow, CompleteSignInThroughChromium) {
    if (std::system("command -v chromium >/dev/null && command -v certutil >/dev/null") != 0)
        GTEST_SKIP() << "chromium or certutil (libnss3-tools) is not installed";
    char dir[] = "/tmp/penwick-chromium.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string home = dir;
    const std::string page = home + "/last-page.html";
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("PENWICK_BROWSER", CHROMIUM_BROWSER, 1);
    ::setenv("PENWICK_CHROMIUM_DOM", page.c_str(), 1);
    auto [sender, receiver] = make_cancel_channel();
    LoginFlowOptions options;
    options.wait = 60s;
    auto outcome = run_login_flow(receiver, options);
    ::unsetenv("PENWICK_BROWSER");
    ::unsetenv("PENWICK_CHROMIUM_DOM");
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->access_token.starts_with("at-"));
    EXPECT_TRUE(outcome->refresh_token.has_value());

    // Chromium ends on the website's confirmation page.
    std::string shown;
    for (int i = 0; i < 300 && shown.find("You are signed in") == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        std::ifstream in(page);
        shown.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(shown.find("You are signed in"), std::string::npos) << shown;
    std::error_code ignored;  // Chromium may still be tidying its profile
    std::filesystem::remove_all(home, ignored);
}

// The browser program must not inherit the listening socket (it would hold
// the port for as long as it runs) or any other descriptor of ours.
TEST_F(LoginFlow, TheBrowserProgramGetsOnlyStandardDescriptors) {
    char folder[] = "/tmp/penwick-browser-fds.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string script = std::string(folder) + "/browser.sh";
    const std::string listing = std::string(folder) + "/fds.txt";
    std::ofstream(script) << "#!/bin/sh\nfor fd in /proc/$$/fd/*; do echo \"${fd##*/} $(readlink \"$fd\")\"; done > '"
                          << listing << ".part' && mv '" << listing << ".part' '" << listing << "'\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("PENWICK_BROWSER", script.c_str(), 1);
    auto [sender, receiver] = make_cancel_channel();
    auto flow = std::async(std::launch::async, [receiver] { return run_login_flow(receiver, {}); });
    for (int i = 0; i < 500 && !std::filesystem::exists(listing); ++i) std::this_thread::sleep_for(10ms);
    // What this process holds while the flow listens: the socket among it.
    // (The shell may copy its standard descriptors above 2: those are allowed.)
    std::set<std::string> ours;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        if (std::atoi(entry.path().filename().c_str()) <= 2) continue;
        std::error_code ignored;
        ours.insert(std::filesystem::read_symlink(entry.path(), ignored).string());
    }
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code ignored;
        ours.erase(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored).string());
    }
    sender.notify();
    auto outcome = flow.get();
    ::unsetenv("PENWICK_BROWSER");
    ASSERT_FALSE(outcome.has_value());

    std::ifstream lines(listing);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const int fd = std::atoi(line.c_str());
        const std::string target = line.substr(line.find(' ') + 1);
        // Above 2 only what the shell opened itself (its script, its pipes).
        if (fd > 2) {
            EXPECT_EQ(ours.count(target), 0u) << line;
        }
        EXPECT_EQ(target.find("socket:"), std::string::npos) << line;
    }
    EXPECT_GE(count, 3) << "the browser program did not run";
    std::filesystem::remove_all(folder);
}

TEST_F(LoginFlow, CompleteSignInThroughTheScriptedBrowser) {
    ::setenv("PENWICK_BROWSER", SCRIPTED_BROWSER, 1);
    auto [sender, receiver] = make_cancel_channel();
    auto outcome = run_login_flow(receiver, {});
    ::unsetenv("PENWICK_BROWSER");
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->access_token.starts_with("at-"));
    ASSERT_TRUE(outcome->refresh_token.has_value());

    // The authorize parameters, in order and encoded.
    auto authorize = dev.requests("/idp/authorize");
    ASSERT_EQ(authorize.size(), 1u);
    auto params = testing::DevService::split_query(authorize[0]["query"].get<std::string>());
    const auto device = collect_device_info();
    std::vector<std::string> keys;
    for (const auto& [k, v] : params) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"response_type", "client_id", "redirect_uri", "scope", "state",
                                              "code_challenge", "code_challenge_method", "audience", "device_id", "os",
                                              "arch", "app_version", "locale"}));
    ASSERT_EQ(params.size(), 13u);
    EXPECT_EQ(params[0].second, "code");
    EXPECT_EQ(params[1].second, build_config::OAUTH_CLIENT_ID);
    EXPECT_EQ(params[2].second, "https%3A%2F%2F127.0.0.1%3A8443%2Fweb%2Fauth-forward");
    EXPECT_EQ(params[3].second, "openid%20profile%20email%20offline_access");
    EXPECT_EQ(params[4].second.size(), 22u);
    EXPECT_EQ(params[5].second.size(), 43u);
    EXPECT_EQ(params[6].second, "S256");
    EXPECT_EQ(params[7].second, "https%3A%2F%2F127.0.0.1%3A8443");
    EXPECT_EQ(params[8].second, device.device_id);
    EXPECT_EQ(params[9].second, "linux");
    EXPECT_EQ(params[10].second, "x86_64");
    EXPECT_EQ(params[11].second, "0.4.4");
    EXPECT_EQ(params[12].second, percent_encode(device.locale));

    // The forward page passed the code on; the exchange body is exact.
    auto forward = dev.requests("/web/auth-forward");
    ASSERT_EQ(forward.size(), 1u);
    auto code = query_value("?" + forward[0]["query"].get<std::string>(), "code");
    auto exchange = dev.requests("/idp/oauth/token");
    ASSERT_EQ(exchange.size(), 1u);
    const auto body = exchange[0]["body"].get<std::string>();
    const auto verifier = Json::parse(body)["code_verifier"].get<std::string>();
    EXPECT_EQ(pkce_challenge(verifier), params[5].second);
    EXPECT_EQ(body,
              R"({"client_id":")" + std::string(build_config::OAUTH_CLIENT_ID) + R"(","code":")" +
                  percent_decode(code) + R"(","code_verifier":")" + verifier +
                  R"(","grant_type":"authorization_code","redirect_uri":"https://127.0.0.1:8443/web/auth-forward"})");
    EXPECT_EQ(exchange[0]["headers"].value("Content-Type", ""), "application/json");
    EXPECT_FALSE(exchange[0]["headers"].contains("Authorization"));

    // The browser was sent on to the confirmation page.
    EXPECT_EQ(dev.requests("/web/authenticated").size(), 1u);
}

}  // namespace
}  // namespace penwick::auth::it
