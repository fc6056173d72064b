// The account commands and start-up paths that need no network.
#include "auth/commands.hpp"

#include <gtest/gtest.h>

#include "auth/token_refresh.hpp"
#include "support/fake_app.hpp"
#include "support/fake_credential_store.hpp"

namespace penwick::auth {
namespace {

using platform::CredentialError;
using platform::CredentialErrorKind;

class AccountCommands : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<platform::FakeCredentialStore>();
        platform::set_credential_store(store);
    }
    void TearDown() override { platform::set_credential_store(nullptr); }
    std::shared_ptr<platform::FakeCredentialStore> store;
    host::FakeApp app;
    AuthState auth;
};

TEST_F(AccountCommands, LogoutClearsBothAndDeletesTheEntry) {
    store->secrets[{"penwick", "refresh_token"}] = "r";
    auth.set_access_token("a");
    auth.set_refresh_token("r");
    testing::internal::CaptureStderr();
    auto answer = logout(auth);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(auth.get_access_token(), std::nullopt);
    EXPECT_EQ(auth.get_refresh_token(), std::nullopt);
    EXPECT_EQ(store->secret("penwick", "refresh_token"), std::nullopt);
}

TEST_F(AccountCommands, LogoutWithNothingStoredPrintsTheDeleteFailure) {
    testing::internal::CaptureStderr();
    auto answer = logout(auth);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[keyring] delete_from_entry failed: No matching entry found in the credential store\n");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
}

TEST_F(AccountCommands, LogoutWithAnEntryThatCannotOpenStillClearsAndPrintsNothing) {
    store->open_error = CredentialError{CredentialErrorKind::NoService, "no bus"};
    auth.set_access_token("a");
    auth.set_refresh_token("r");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(logout(auth));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(auth.get_access_token(), std::nullopt);
    EXPECT_EQ(auth.get_refresh_token(), std::nullopt);
}

TEST_F(AccountCommands, WithoutTokens) {
    auto refreshed = refresh_token(auth);
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error(), "no-refresh-token");

    auto status = get_auth_status(auth);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dump(), R"({"logged_in":false,"email":null})");

    auto renewed = refresh_and_store_tokens(app, auth);
    ASSERT_FALSE(renewed);
    EXPECT_EQ(renewed.error(), "No refresh token available");
    EXPECT_TRUE(app.emitted().empty());
}

TEST_F(AccountCommands, StartupWithAnAccessTokenOnlyRaisesTheSignal) {
    auth.set_access_token("a");
    testing::internal::CaptureStderr();
    startup_silent_refresh(app, auth);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(auth.startup_ready.is_raised());
}

TEST_F(AccountCommands, StartupWithNothingStored) {
    testing::internal::CaptureStderr();
    startup_silent_refresh(app, auth);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[keyring] FAILED to load refresh token: NoEntry\n"
              "[startup] no refresh token in keyring, starting unauthenticated\n");
    EXPECT_TRUE(auth.startup_ready.is_raised());
    EXPECT_EQ(auth.get_refresh_token(), std::nullopt);
    EXPECT_TRUE(app.emitted().empty());
}

}  // namespace
}  // namespace penwick::auth
