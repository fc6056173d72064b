#include "auth/auth_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "auth/token_store.hpp"
#include "support/fake_credential_store.hpp"

namespace penwick::auth {
namespace {

using platform::CredentialError;
using platform::CredentialErrorKind;
using ::testing::HasSubstr;
using ::testing::Not;

class TokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<platform::FakeCredentialStore>();
        platform::set_credential_store(store);
    }
    void TearDown() override { platform::set_credential_store(nullptr); }
    std::optional<std::string> stored() { return store->secret("penwick", "refresh_token"); }

    std::shared_ptr<platform::FakeCredentialStore> store;
    AuthState auth;
};

TEST(AuthStateSignal, RaisedWithoutWaitersStaysRaised) {
    AuthState auth;
    EXPECT_FALSE(auth.startup_ready.wait_for(std::chrono::milliseconds(20)));
    auth.signal_startup_ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(auth.startup_ready.wait_for(std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(AuthStateSignal, WakesEveryWaiter) {
    AuthState auth;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { woken += auth.startup_ready.wait_for(std::chrono::seconds(5)) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auth.signal_startup_ready();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
}

TEST(AuthStateTokens, ClearRefreshKeepsAccess) {
    AuthState auth;
    auth.set_access_token("access-1");
    auth.set_refresh_token("refresh-1");
    auth.clear_refresh_token();
    EXPECT_EQ(auth.get_access_token(), "access-1");
    EXPECT_EQ(auth.get_refresh_token(), std::nullopt);
    auth.clear_access_token();
    EXPECT_EQ(auth.get_access_token(), std::nullopt);
}

TEST_F(TokenStoreTest, PairWithoutRefreshTokenChangesTheAccessTokenOnly) {
    store->secrets[{"penwick", "refresh_token"}] = "old-refresh";
    auth.set_refresh_token("old-refresh");
    auto entry = open_refresh_token_entry();
    ASSERT_TRUE(entry);
    store_tokens(auth, TokenPair{"new-access", std::nullopt}, **entry);
    EXPECT_EQ(auth.get_access_token(), "new-access");
    EXPECT_EQ(auth.get_refresh_token(), "old-refresh");
    EXPECT_EQ(stored(), "old-refresh");
    EXPECT_EQ(store->writes, 0);
}

TEST_F(TokenStoreTest, InstallsBothAndWritesTheRefreshToken) {
    auto entry = open_refresh_token_entry();
    ASSERT_TRUE(entry);
    testing::internal::CaptureStderr();
    store_tokens_owned(auth, "a-1", std::string("r-1"), **entry);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(auth.get_access_token(), "a-1");
    EXPECT_EQ(auth.get_refresh_token(), "r-1");
    EXPECT_EQ(stored(), "r-1");
}

TEST_F(TokenStoreTest, FailedWriteKeepsTokensAndPrintsOneLine) {
    store->write_error = CredentialError{CredentialErrorKind::Locked, "collection is locked"};
    auto entry = open_refresh_token_entry();
    ASSERT_TRUE(entry);
    testing::internal::CaptureStderr();
    store_tokens(auth, TokenPair{"secret-access", std::string("secret-refresh")}, **entry);
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[keyring] save_to_entry failed: The credential store is locked: collection is locked\n");
    EXPECT_EQ(auth.get_access_token(), "secret-access");
    EXPECT_EQ(auth.get_refresh_token(), "secret-refresh");
}

TEST_F(TokenStoreTest, LoadPrintsTheLengthNeverTheToken) {
    store->secrets[{"penwick", "refresh_token"}] = "rt-abcdefghij";
    testing::internal::CaptureStderr();
    auto loaded = load_refresh_token();
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, "rt-abcdefghij");
    EXPECT_EQ(err, "[keyring] refresh token loaded successfully (13 chars)\n");
}

TEST_F(TokenStoreTest, LoadWithNothingStoredPrintsOneFailureLine) {
    testing::internal::CaptureStderr();
    auto loaded = load_refresh_token();
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, std::nullopt);
    EXPECT_EQ(err, "[keyring] FAILED to load refresh token: NoEntry\n");

    store->open_error = CredentialError{CredentialErrorKind::NoService, "no bus"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_refresh_token(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[keyring] FAILED to load refresh token: NoService(no bus)\n");
}

TEST_F(TokenStoreTest, DeleteIsSilentInEveryOutcome) {
    testing::internal::CaptureStderr();
    delete_stored_refresh_token();  // nothing stored
    store->secrets[{"penwick", "refresh_token"}] = "r";
    delete_stored_refresh_token();
    EXPECT_EQ(stored(), std::nullopt);
    store->open_error = CredentialError{CredentialErrorKind::NoService, "no bus"};
    delete_stored_refresh_token();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(store->deletes, 2);
}

TEST(CredentialError, MessageAndDiagnosticNameTheKind) {
    CredentialError none{CredentialErrorKind::NoEntry, {}};
    EXPECT_EQ(none.message(), "No matching entry found in the credential store");
    EXPECT_EQ(none.diagnostic(), "NoEntry");
    CredentialError absent{CredentialErrorKind::NoService, "The name is not activatable"};
    EXPECT_EQ(absent.message(), "No credential store is available: The name is not activatable");
    EXPECT_EQ(absent.diagnostic(), "NoService(The name is not activatable)");
}

}  // namespace
}  // namespace penwick::auth
