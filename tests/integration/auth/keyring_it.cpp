// The Secret Service credential store against a real gnome-keyring.
#include <gtest/gtest.h>

#include "auth/token_store.hpp"
#include "platform/credential_store.hpp"

namespace penwick::platform {
namespace {

TEST(SecretServiceStore, WriteReadReplaceDelete) {
    auto store = platform_credential_store();
    auto entry = store->open("penwick-test", "roundtrip");
    ASSERT_TRUE(entry) << entry.error().diagnostic();
    (void)(*entry)->delete_credential();

    auto missing = (*entry)->get_password();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, CredentialErrorKind::NoEntry);
    EXPECT_EQ(missing.error().diagnostic(), "NoEntry");

    ASSERT_TRUE((*entry)->set_password("first \xC3\xA9"));
    ASSERT_TRUE((*entry)->set_password("second"));
    auto read = (*entry)->get_password();
    ASSERT_TRUE(read) << read.error().diagnostic();
    EXPECT_EQ(*read, "second");

    // Another user of the same service is a different entry.
    auto other = store->open("penwick-test", "someone-else");
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)->get_password().error().kind, CredentialErrorKind::NoEntry);

    ASSERT_TRUE((*entry)->delete_credential());
    auto again = (*entry)->delete_credential();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, CredentialErrorKind::NoEntry);
}

TEST(SecretServiceStore, EmptyNamesDoNotOpen) {
    auto entry = platform_credential_store()->open("", "refresh_token");
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().kind, CredentialErrorKind::Invalid);
}

TEST(SecretServiceStore, RefreshTokenEntryRoundTrip) {
    set_credential_store(nullptr);
    (void)auth::delete_refresh_token_entry();
    EXPECT_EQ(auth::read_refresh_token_entry().error(), "NoEntry");
    auto entry = auth::open_refresh_token_entry();
    ASSERT_TRUE(entry);
    ASSERT_TRUE((*entry)->set_password("rt-stored"));
    EXPECT_EQ(auth::read_refresh_token_entry().value_or(""), "rt-stored");
    ::testing::internal::CaptureStderr();
    auth::delete_stored_refresh_token();
    auth::delete_stored_refresh_token();  // nothing left: still silent
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(auth::read_refresh_token_entry().error(), "NoEntry");
}

}  // namespace
}  // namespace penwick::platform
