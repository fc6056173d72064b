// Renewal, the silent refresh at start, status, sign-out and the login
// command against the development service and the real keyring.
#include <gtest/gtest.h>

#include <future>

#include "auth/commands.hpp"
#include "auth/device_info.hpp"
#include "auth/token_refresh.hpp"
#include "auth/token_store.hpp"
#include "base/build_config.hpp"
#include "platform/browser.hpp"
#include "support.hpp"
#include "support/fake_app.hpp"
#include "support/fake_credential_store.hpp"

namespace penwick::auth::it {
namespace {

class Account : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.healthy()) << "the development service is not running on 127.0.0.1:8080";
        dev.reset();
        platform::set_credential_store(nullptr);
        (void)delete_refresh_token_entry();
        ::setenv("PENWICK_BROWSER", SCRIPTED_BROWSER, 1);
    }
    void TearDown() override {
        ::unsetenv("PENWICK_BROWSER");
        (void)delete_refresh_token_entry();
        platform::set_credential_store(nullptr);
    }
    void store_refresh_token(const std::string& token) {
        auto entry = open_refresh_token_entry();
        ASSERT_TRUE(entry);
        ASSERT_TRUE((*entry)->set_password(token));
    }
    std::optional<std::string> stored() {
        auto read = read_refresh_token_entry();
        return read ? std::optional(*read) : std::nullopt;
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const auto& e : app.emitted()) names.push_back(e.event);
        return names;
    }

    testing::DevService dev;
    host::FakeApp app;
    AuthState auth;
};

TEST_F(Account, StartupWithNothingStoredSendsNoRequest) {
    ::testing::internal::CaptureStderr();
    startup_silent_refresh(app, auth);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[keyring] FAILED to load refresh token: NoEntry\n"
              "[startup] no refresh token in keyring, starting unauthenticated\n");
    EXPECT_TRUE(auth.startup_ready.is_raised());
    EXPECT_EQ(dev.requests().size(), 0u);
}

TEST_F(Account, StartupRenewsTheStoredToken) {
    auto issued = dev.issue_tokens("ann@penwick.test");
    const auto old_refresh = issued["refresh_token"].get<std::string>();
    store_refresh_token(old_refresh);

    ::testing::internal::CaptureStderr();
    startup_silent_refresh(app, auth);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[keyring] refresh token loaded successfully (" + std::to_string(old_refresh.size()) +
                       " chars)\n[startup] found refresh token in keyring, attempting silent refresh\n"
                       "[startup] silent refresh succeeded\n");
    EXPECT_TRUE(auth.startup_ready.is_raised());
    ASSERT_TRUE(auth.get_access_token());
    ASSERT_TRUE(auth.get_refresh_token());
    EXPECT_NE(*auth.get_refresh_token(), old_refresh);
    EXPECT_EQ(stored(), auth.get_refresh_token());
    EXPECT_EQ(event_names(), (std::vector<std::string>{"auth-token-refreshed", "auth-changed"}));
    for (const auto& e : app.emitted()) EXPECT_TRUE(e.payload.is_null());
    // No token value reaches standard error.
    for (const auto& token : {old_refresh, *auth.get_refresh_token(), *auth.get_access_token()})
        EXPECT_EQ(err.find(token), std::string::npos);

    // The renewal body, keys sorted, with fresh device information.
    auto seen = dev.requests("/idp/oauth/token");
    ASSERT_EQ(seen.size(), 1u);
    const auto device = collect_device_info();
    const Json expected = {{"app_version", device.app_version},
                           {"arch", device.arch},
                           {"client_id", build_config::OAUTH_CLIENT_ID},
                           {"device_id", device.device_id},
                           {"grant_type", "refresh_token"},
                           {"locale", device.locale},
                           {"os", device.os},
                           {"refresh_token", old_refresh}};
    EXPECT_EQ(seen[0]["body"].get<std::string>(), expected.dump());
    EXPECT_EQ(seen[0]["headers"].value("Content-Type", ""), "application/json");
    EXPECT_FALSE(seen[0]["headers"].contains("Authorization"));

    // The renewed access token is accepted by user info.
    auto status = get_auth_status(auth);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dump(), R"({"logged_in":true,"email":"ann@penwick.test"})");
}

TEST_F(Account, StartupRaisesItsSignalBeforeTheRenewalRequest) {
    store_refresh_token(dev.issue_tokens("ann@penwick.test")["refresh_token"].get<std::string>());
    dev.behave({{"route", "/idp/oauth/token"}, {"delay_ms", 2000}, {"times", 1}});
    ::testing::internal::CaptureStderr();
    auto startup = std::async(std::launch::async, [&] { startup_silent_refresh(app, auth); });
    // Raised while the renewal is still on its way, not after it.
    EXPECT_TRUE(auth.startup_ready.wait_for(std::chrono::milliseconds(1500)));
    EXPECT_EQ(startup.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    startup.get();
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(auth.get_access_token().has_value());
}

TEST_F(Account, StartupWithoutNetworkSignsOut) {
    store_refresh_token("rt-unreachable");
    dev.behave({{"route", "/idp/oauth/token"}, {"drop", true}});
    ::testing::internal::CaptureStderr();
    startup_silent_refresh(app, auth);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(
        err.starts_with("[keyring] refresh token loaded successfully (14 chars)\n"
                        "[startup] found refresh token in keyring, attempting silent refresh\n"
                        "[startup] silent refresh failed: Token refresh failed: "))
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
    EXPECT_EQ(err.find("rt-unreachable"), std::string::npos);
    EXPECT_EQ(auth.get_refresh_token(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(auth.startup_ready.is_raised());
    EXPECT_TRUE(app.emitted().empty());
}

TEST_F(Account, StartupWithARefusedTokenSignsOut) {
    store_refresh_token("rt-never-issued");
    ::testing::internal::CaptureStderr();
    startup_silent_refresh(app, auth);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[startup] silent refresh failed: Token refresh error: {"), std::string::npos) << err;
    EXPECT_EQ(auth.get_refresh_token(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(Account, RenewalWithoutANewRefreshTokenKeepsTheStoredOne) {
    store_refresh_token("rt-kept");
    auth.set_refresh_token("rt-kept");
    dev.behave({{"route", "/idp/oauth/token"}, {"body", {{"access_token", "at-renewed"}}}, {"times", 1}});
    auto renewed = refresh_and_store_tokens(app, auth);
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(auth.get_access_token(), "at-renewed");
    EXPECT_EQ(auth.get_refresh_token(), "rt-kept");
    EXPECT_EQ(stored(), "rt-kept");
    EXPECT_EQ(event_names(), (std::vector<std::string>{"auth-token-refreshed", "auth-changed"}));
}

TEST_F(Account, RenewalFailures) {
    struct Row {
        Json rule;
        std::string prefix;
    };
    const Row rows[] = {
        {{{"drop", true}}, "Token refresh failed: "},
        {{{"status", 403}, {"body", "denied"}}, "Token refresh error: denied"},
        {{{"status", 200}, {"body", "<html>"}, {"headers", {{"Content-Type", "text/html"}}}},
         "Failed to parse refresh response: "},
        {{{"status", 200}, {"body", {{"token", "x"}}}}, "No access_token in refresh response"},
        // The reader's message would quote the token it was reading.
        {{{"status", 200}, {"body", R"x({"access_token": "at-SECRET-1", "refresh_token": "rt-SECRET-2)x"}},
         "Failed to parse refresh response: "},
        {{{"status", 200}, {"body", R"x({"access_token": "at-SECRET-1" "refresh_token")x"}},
         "Failed to parse refresh response: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule.dump());
        dev.reset();
        Json rule = row.rule;
        rule["route"] = "/idp/oauth/token";
        dev.behave(rule);
        auth.set_refresh_token("rt-held");
        auto renewed = refresh_and_store_tokens(app, auth);
        ASSERT_FALSE(renewed);
        EXPECT_TRUE(renewed.error().starts_with(row.prefix)) << renewed.error();
        EXPECT_EQ(renewed.error().find("SECRET"), std::string::npos) << renewed.error();
        // The callers decide what to clear; the command clears nothing either.
        EXPECT_EQ(auth.get_refresh_token(), "rt-held");
        auto command = refresh_token(auth);
        ASSERT_FALSE(command);
        EXPECT_TRUE(command.error().starts_with(row.prefix)) << command.error();
        EXPECT_EQ(auth.get_refresh_token(), "rt-held");
    }
    EXPECT_TRUE(app.emitted().empty());
}

// A redirect off https would carry the refresh token in the clear.
TEST_F(Account, RenewalNeverFollowsARedirectToHttp) {
    dev.behave({{"route", "/idp/oauth/token"},
                {"status", 307},
                {"headers", {{"Location", "http://127.0.0.1:8080/idp/oauth/token"}}},
                {"times", 1}});
    auth.set_refresh_token("rt-held");
    auto renewed = refresh_and_store_tokens(app, auth);
    ASSERT_FALSE(renewed);
    EXPECT_TRUE(renewed.error().starts_with("Token refresh failed: ")) << renewed.error();
    EXPECT_EQ(dev.requests("/idp/oauth/token").size(), 1u) << "the redirect was followed";
}

TEST_F(Account, RenewalWhoseFirstEventFails) {
    auth.set_refresh_token(dev.issue_tokens()["refresh_token"].get<std::string>());
    app.emit_error = "no windows";
    auto renewed = refresh_and_store_tokens(app, auth);
    ASSERT_FALSE(renewed);
    EXPECT_EQ(renewed.error(), "Failed to emit auth-token-refreshed: no windows");
    EXPECT_TRUE(auth.get_access_token());  // installed all the same
    EXPECT_EQ(stored(), auth.get_refresh_token());
}

TEST_F(Account, RefreshTokenCommandEmitsNothing) {
    auth.set_refresh_token(dev.issue_tokens()["refresh_token"].get<std::string>());
    auto answer = refresh_token(auth);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());
    EXPECT_TRUE(auth.get_access_token());
    EXPECT_EQ(stored(), auth.get_refresh_token());
    EXPECT_TRUE(app.emitted().empty());
}

TEST_F(Account, AuthStatusAnswers) {
    auto issued = dev.issue_tokens("bo@penwick.test");
    auth.set_access_token(issued["access_token"].get<std::string>());
    EXPECT_EQ(get_auth_status(auth)->dump(), R"({"logged_in":true,"email":"bo@penwick.test"})");

    // A 200 that is not JSON: signed in, no address.
    dev.behave({{"route", "/idp/userinfo"},
                {"status", 200},
                {"body", "hello"},
                {"headers", {{"Content-Type", "text/plain"}}},
                {"times", 1}});
    EXPECT_EQ(get_auth_status(auth)->dump(), R"({"logged_in":true,"email":null})");
    auto seen = dev.requests("/idp/userinfo");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["headers"]["Authorization"], "Bearer " + issued["access_token"].get<std::string>());

    // A refused token answers false and stays held; nothing is renewed.
    auth.set_access_token("at-refused");
    auth.set_refresh_token(issued["refresh_token"].get<std::string>());
    EXPECT_EQ(get_auth_status(auth)->dump(), R"({"logged_in":false,"email":null})");
    EXPECT_EQ(auth.get_access_token(), "at-refused");
    EXPECT_EQ(dev.requests("/idp/oauth/token").size(), 0u);

    dev.behave({{"route", "/idp/userinfo"}, {"drop", true}, {"times", 1}});
    EXPECT_EQ(get_auth_status(auth)->dump(), R"({"logged_in":false,"email":null})");
}

TEST_F(Account, LogoutWithNothingStored) {
    ::testing::internal::CaptureStderr();
    auto answer = logout(auth);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[keyring] delete_from_entry failed: No matching entry found in the credential store\n");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
}

// Another program (a keyring manager, `secret-tool clear`) deletes the entry
// while the program is signed in: a renewal stores the new token anew, and a
// sign-out prints the failed deletion and still signs out.
TEST_F(Account, TheEntryDeletedBehindTheProgramsBack) {
    auto issued = dev.issue_tokens("ann@penwick.test");
    auth.set_access_token(issued["access_token"].get<std::string>());
    auth.set_refresh_token(issued["refresh_token"].get<std::string>());
    store_refresh_token(issued["refresh_token"].get<std::string>());

    ASSERT_TRUE(delete_refresh_token_entry());
    ASSERT_TRUE(refresh_and_store_tokens(app, auth));
    EXPECT_EQ(stored(), auth.get_refresh_token());

    ASSERT_TRUE(delete_refresh_token_entry());
    ::testing::internal::CaptureStderr();
    auto answer = logout(auth);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[keyring] delete_from_entry failed: No matching entry found in the credential store\n");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(auth.get_access_token());
    EXPECT_FALSE(auth.get_refresh_token());
}

TEST_F(Account, LoginOneClick) {
    ::testing::internal::CaptureStderr();
    auto answer = login(app, auth);
    auto err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());
    ASSERT_TRUE(auth.get_access_token());
    ASSERT_TRUE(auth.get_refresh_token());
    EXPECT_EQ(stored(), auth.get_refresh_token());
    EXPECT_EQ(event_names(), (std::vector<std::string>{"auth-changed"}));
    EXPECT_TRUE(auth.login_attempt.empty());
    EXPECT_EQ(err.find(*auth.get_access_token()), std::string::npos);
    EXPECT_EQ(err.find(*auth.get_refresh_token()), std::string::npos);
    EXPECT_EQ(get_auth_status(auth)->dump(), R"({"logged_in":true,"email":"dev@penwick.test"})");
}

TEST_F(Account, LoginWithoutARefreshToken) {
    store_refresh_token("rt-from-before");
    dev.behave({{"route", "/idp/oauth/token"}, {"body", {{"access_token", "at-only"}}}, {"times", 1}});
    ::testing::internal::CaptureStderr();
    auto answer = login(app, auth);
    auto err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(
        err,
        "[auth] login: Auth0 did not return a refresh_token — check 'Allow Offline Access' in Auth0 dashboard and "
        "that offline_access scope is granted\n");
    EXPECT_EQ(auth.get_access_token(), "at-only");
    EXPECT_EQ(auth.get_refresh_token(), std::nullopt);
    EXPECT_EQ(stored(), "rt-from-before");
    EXPECT_EQ(event_names(), (std::vector<std::string>{"auth-changed"}));
}

TEST_F(Account, LoginErrorIsAnsweredAndClearsTheAttempt) {
    LoginFlowOptions options;
    options.wait = 200ms;
    options.open_browser = [](const std::string&) -> Result<void> { return {}; };
    auto answer = login(app, auth, options);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Login timed out — no callback received within 2 minutes");
    EXPECT_TRUE(auth.login_attempt.empty());
    EXPECT_TRUE(app.emitted().empty());
}

TEST_F(Account, LoginWhoseEntryCannotOpen) {
    auto fake = std::make_shared<platform::FakeCredentialStore>();
    fake->open_error = platform::CredentialError{platform::CredentialErrorKind::NoService, "no bus"};
    platform::set_credential_store(fake);
    auto answer = login(app, auth);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "keyring error: No credential store is available: no bus");
    EXPECT_EQ(auth.get_access_token(), std::nullopt);
    EXPECT_TRUE(app.emitted().empty());
}

TEST_F(Account, TwoQuickClicks) {
    // The first click's browser never comes back; the second one signs in.
    std::atomic<int> opened{0};
    std::promise<void> first_listening;
    LoginFlowOptions options;
    options.open_browser = [&](const std::string& url) -> Result<void> {
        if (opened++ == 0) {
            first_listening.set_value();
            return {};
        }
        return platform::open_in_browser(url);
    };
    ::testing::internal::CaptureStderr();
    auto first = std::async(std::launch::async, [&] { return login(app, auth, options); });
    ASSERT_EQ(first_listening.get_future().wait_for(10s), std::future_status::ready);
    auto second = login(app, auth, options);
    auto first_answer = first.get();
    auto err = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(first_answer) << first_answer.error();
    EXPECT_TRUE(first_answer->is_null());
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->is_null());
    EXPECT_EQ(err, "[auth] login attempt superseded by newer click\n");
    EXPECT_EQ(opened, 2);
    ASSERT_TRUE(auth.get_refresh_token());
    EXPECT_EQ(stored(), auth.get_refresh_token());
    EXPECT_EQ(event_names(), (std::vector<std::string>{"auth-changed"}));
    EXPECT_TRUE(auth.login_attempt.empty());
}

}  // namespace
}  // namespace penwick::auth::it
