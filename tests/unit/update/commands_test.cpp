// The command's steps up to the first request: what fails before anything
// reaches the network.
#include "update/commands.hpp"

#include <gtest/gtest.h>

#include "minisign_tool.hpp"

namespace penwick::update {
namespace {

using namespace test_support;

TEST(CheckForUpdatesTest, FailsAtTheStepThatCannotProceed) {
    TempDir dir;
    write_file(dir / "penwick", fake_executable("old"));
    UpdaterConfig config = UpdaterConfig::from_build();
    config.install_target = InstallTarget{dir / "penwick", [] {}};
    UpdaterConfig no_key = config;
    no_key.pubkey = "";
    UpdaterConfig bad_key = config;
    bad_key.pubkey = base64("untrusted comment: x\nnot a key\n");

    struct Case {
        std::string api_host;
        const UpdaterConfig* config;
        std::string expected;
    } cases[] = {
        {"", &config, "Invalid update URL: Bad scheme"},
        {"127.0.0.1:8443", &config, "Invalid update URL: "},
        {"https://exa mple.test", &config, "Invalid update URL: "},
        {"http://127.0.0.1:1", &config,
         "Failed to configure updater: the update endpoint must use https: http://127.0.0.1:1/v1/updates/latest"},
        {"ftp://127.0.0.1:1", &config, "Failed to configure updater: "},
        {"https://127.0.0.1:1", &no_key, "Failed to build updater: invalid update public key: "},
        {"https://127.0.0.1:1", &bad_key, "Failed to build updater: invalid update public key: "},
    };
    for (const auto& c : cases) {
        auto result = check_for_updates(c.api_host, *c.config);
        ASSERT_FALSE(result.has_value()) << c.api_host;
        EXPECT_TRUE(result.error().starts_with(c.expected)) << c.api_host << ": " << result.error();
    }
    EXPECT_EQ(read_file(dir / "penwick"), fake_executable("old"));
}

}  // namespace
}  // namespace penwick::update
