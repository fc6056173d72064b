#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "base/build_config.hpp"
#include "minisign_tool.hpp"

namespace penwick::update {
namespace {

using namespace test_support;
using namespace std::string_literals;

class MinisignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        std::filesystem::create_directory(*dir_ / "a");
        std::filesystem::create_directory(*dir_ / "b");
        keys_ = new MinisignKeys(*dir_ / "a");
        other_keys_ = new MinisignKeys(*dir_ / "b");
    }
    static void TearDownTestSuite() {
        delete other_keys_;
        delete keys_;
        delete dir_;
    }

    static Result<void> check(const std::string& data, const std::string& minisig, const MinisignKeys& trusted) {
        auto key = PublicKey::from_base64(trusted.public_base64());
        if (!key) return fail("key: " + key.error());
        auto signature = Signature::from_base64(base64(minisig));
        if (!signature) return fail("signature: " + signature.error());
        return verify(*key, *signature, data);
    }

    static inline TempDir* dir_ = nullptr;
    static inline MinisignKeys* keys_ = nullptr;
    static inline MinisignKeys* other_keys_ = nullptr;
};

TEST_F(MinisignTest, AcceptsAPrehashedSignatureByTheKey) {
    std::string data = "the new program\0with a NUL"s;
    auto minisig = keys_->sign(data, "timestamp:1700000000\tfile:penwick");
    EXPECT_TRUE(check(data, minisig, *keys_).has_value());

    auto signature = Signature::parse(minisig);
    ASSERT_TRUE(signature.has_value());
    EXPECT_TRUE(signature->prehashed());
    EXPECT_EQ(signature->trusted_comment, "timestamp:1700000000\tfile:penwick");
    // Windows line ends read the same.
    std::string crlf;
    for (char c : minisig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    auto key = PublicKey::parse(keys_->public_file());
    ASSERT_TRUE(key.has_value());
    auto crlf_signature = Signature::parse(crlf);
    ASSERT_TRUE(crlf_signature.has_value());
    EXPECT_TRUE(verify(*key, *crlf_signature, data).has_value());
}

TEST_F(MinisignTest, RefusesTamperingOtherKeysAndTheLegacyForm) {
    std::string data(4096, 'x');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
    auto minisig = keys_->sign(data);

    std::string one_byte_changed = data;
    one_byte_changed[2048] ^= 0x01;
    auto shortened = data.substr(0, data.size() - 1);

    struct Case {
        const char* name;
        std::string data;
        std::string minisig;
        const MinisignKeys* trusted;
        std::string error_part;
    } cases[] = {
        {"one byte changed", one_byte_changed, minisig, keys_, "does not match its signature"},
        {"one byte short", shortened, minisig, keys_, "does not match its signature"},
        {"trusted comment changed", data, with_trusted_comment(minisig, "timestamp:1900000000\tfile:package"), keys_,
         "trusted comment"},
        {"signed by another key", data, other_keys_->sign(data), keys_, "not the update key"},
        {"legacy form", data, keys_->sign(data, "legacy", true), keys_, "legacy"},
    };
    for (const auto& c : cases) {
        auto result = check(c.data, c.minisig, *c.trusted);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_NE(result.error().find(c.error_part), std::string::npos) << c.name << ": " << result.error();
    }
}

TEST_F(MinisignTest, RejectsMalformedKeysAndSignatures) {
    auto minisig = keys_->sign("data");
    auto lines_without_global = minisig.substr(0, minisig.rfind('\n', minisig.size() - 2) + 1);
    for (const std::string& text : {std::string(), std::string("not a signature\n"), lines_without_global,
                                    minisig.substr(minisig.find('\n') + 1), minisig + "extra line\n"}) {
        EXPECT_FALSE(Signature::parse(text).has_value()) << text;
    }
    EXPECT_FALSE(Signature::from_base64("%%%").has_value());
    EXPECT_FALSE(PublicKey::from_base64("").has_value());
    EXPECT_FALSE(PublicKey::from_base64("bm90IGEga2V5").has_value());  // "not a key"
    EXPECT_FALSE(PublicKey::parse("untrusted comment: x\nRWQ=\n").has_value());
}

TEST(MinisignKeyTest, TheConfiguredKeyIsAMinisignPublicKey) {
    std::string_view configured = build_config::UPDATER_PUBKEY;
    EXPECT_EQ(configured.size(), 152u);
    auto key = PublicKey::from_base64(configured);
    ASSERT_TRUE(key.has_value()) << key.error();
    // The default is the project's test key, encoded when the build is configured.
    auto test_key = read_file(std::filesystem::path(build_config::SOURCE_DIR) / "config/updater/test-key.pub");
    if (test_key.find(key_id_text(key->key_id)) != std::string::npos) {
        EXPECT_EQ(configured, base64(test_key));
    }
}

}  // namespace
}  // namespace penwick::update
