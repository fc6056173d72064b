// FakeCredentialStore and the Secret Service (a real gnome-keyring in the
// test desktop) answer the same cases alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

#include "contract_backend.hpp"
#include "platform/credential_store.hpp"
#include "support/fake_credential_store.hpp"

namespace penwick::platform {
namespace {

using CredentialBackend = contract::Backend<std::shared_ptr<CredentialStore>>;

std::shared_ptr<CredentialStore> make_fake_store() { return std::make_shared<FakeCredentialStore>(); }

std::shared_ptr<CredentialStore> make_secret_service() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
    return platform_credential_store();
}

class CredentialContract : public testing::TestWithParam<CredentialBackend> {
protected:
    void SetUp() override {
        store = GetParam().make();
        if (!store) GTEST_SKIP() << "needs a dbus session with a keyring (scripts/with-desktop.sh)";
    }
    std::unique_ptr<CredentialEntry> entry(std::string_view user) {
        auto opened = store->open("penwick-contract", user);
        EXPECT_TRUE(opened) << opened.error().diagnostic();
        if (!opened) return nullptr;
        (void)(*opened)->delete_credential();
        return std::move(*opened);
    }
    std::shared_ptr<CredentialStore> store;
};

TEST_P(CredentialContract, WriteReadReplaceDelete) {
    auto e = entry("roundtrip");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_password().error().kind, CredentialErrorKind::NoEntry);
    EXPECT_EQ(e->delete_credential().error().kind, CredentialErrorKind::NoEntry);
    ASSERT_TRUE(e->set_password("first \xC3\xA9"));
    EXPECT_EQ(e->get_password().value(), "first \xC3\xA9");
    ASSERT_TRUE(e->set_password("second"));
    EXPECT_EQ(e->get_password().value(), "second");

    auto other = entry("someone-else");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->get_password().error().kind, CredentialErrorKind::NoEntry);

    ASSERT_TRUE(e->delete_credential());
    EXPECT_EQ(e->get_password().error().kind, CredentialErrorKind::NoEntry);
}

TEST_P(CredentialContract, NamesThatCannotNameAnEntryDoNotOpen) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "user"},
        {"penwick-contract", ""},
        {"penwick-contract", std::string("a\0b", 3)},
        {"penwick-\xFF", "user"},
        {"penwick-\xC3", "user"},              // cut short
        {"penwick-\xC0\x80", "user"},          // overlong
        {"penwick-contract", "\xED\xA0\x80"},  // surrogate
        {"penwick-\xF4\x90\x80\x80", "user"},  // past U+10FFFF
    };
    for (const auto& [service, user] : cases) {
        SCOPED_TRACE(service + "/" + user);
        auto opened = store->open(service, user);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, CredentialErrorKind::Invalid);
    }
}

TEST_P(CredentialContract, AStoredSecretThatIsNotUtf8ReadsAsBadData) {
    auto e = entry("not-utf8");
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_password("\xFF\xFE"));
    auto read = e->get_password();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, CredentialErrorKind::BadData);
    (void)e->delete_credential();
}

INSTANTIATE_TEST_SUITE_P(Backends, CredentialContract,
                         testing::Values(CredentialBackend{"Fake", make_fake_store}, CredentialBackend{"SecretService", make_secret_service}),
                         contract::BackendName{});

}  // namespace
}  // namespace penwick::platform
