// With no Secret Service reachable: the session bus address points nowhere
// before anything in this process talks to D-Bus.
#include <gtest/gtest.h>

#include <cstdlib>

#include "auth/token_store.hpp"
#include "platform/credential_store.hpp"

namespace {
const bool bus_pointed_nowhere = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penwick-no-bus", 1);
    return true;
}();
}  // namespace

namespace penwick::auth {
namespace {

TEST(NoSecretService, ErrorsNameTheKind) {
    ASSERT_TRUE(bus_pointed_nowhere);
    auto entry = open_refresh_token_entry();
    ASSERT_TRUE(entry);  // opening names the entry only
    auto read = (*entry)->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, platform::CredentialErrorKind::NoService) << read.error().diagnostic();
    EXPECT_TRUE(read.error().diagnostic().starts_with("NoService(")) << read.error().diagnostic();
    EXPECT_TRUE(read.error().message().starts_with("No credential store is available: ")) << read.error().message();
}

TEST(NoSecretService, StoreTokensKeepsBothInMemoryAndPrintsOneLine) {
    AuthState auth;
    auto entry = open_refresh_token_entry();
    ASSERT_TRUE(entry);
    testing::internal::CaptureStderr();
    store_tokens(auth, TokenPair{"at-memory-only", std::string("rt-memory-only")}, **entry);
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(auth.get_access_token(), "at-memory-only");
    EXPECT_EQ(auth.get_refresh_token(), "rt-memory-only");
    EXPECT_TRUE(err.starts_with("[keyring] save_to_entry failed: No credential store is available: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_TRUE(err.ends_with("\n"));
    EXPECT_EQ(err.find("rt-memory-only"), std::string::npos);
}

TEST(NoSecretService, LoadPrintsTheFailure) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_refresh_token(), std::nullopt);
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[keyring] FAILED to load refresh token: NoService(")) << err;
}

}  // namespace
}  // namespace penwick::auth
