// A locked keyring, as after a screen lock or a login without the keyring's
// password: reading or deleting shows the keyring's unlock prompt, and one
// the user dismisses answers Locked, not "nothing stored". The keyring is one
// of its own (a private session bus and gnome-keyring, set up before this
// process talks to D-Bus), so locking it touches no other test.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/credential_store.hpp"
#include "support/run_command.hpp"

namespace penwick::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* PASSWORD = "locked-test";

class LockedKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display for the unlock prompt";
        if (std::system("command -v dbus-daemon gnome-keyring-daemon gdbus xdotool >/dev/null") != 0)
            GTEST_SKIP() << "needs dbus-daemon, gnome-keyring-daemon, gdbus and xdotool";
        std::random_device random;
        home_ = fs::temp_directory_path() / ("penwick-locked-keyring-" + std::to_string(random()));
        fs::create_directories(home_);
        // The keyring's files go to a folder of its own.
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
        std::istringstream bus(run_command("dbus-daemon --session --fork --print-address=1 --print-pid=1"));
        std::string address;
        bus >> address >> bus_pid_;
        ASSERT_FALSE(address.empty()) << "no private session bus";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        run_command(std::string("printf %s ") + PASSWORD +
                    " | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1");
        collection_ = run_command(
            "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
            "--method org.freedesktop.Secret.Service.ReadAlias default | sed -E \"s/.*'(.*)'.*/\\1/\"");
        collection_.erase(collection_.find_last_not_of("\n") + 1);
        ASSERT_FALSE(collection_.empty() || collection_ == "/") << "the keyring has no default collection";
    }
    void TearDown() override {
        // The keyring daemon ends with its bus.
        if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
        std::error_code ignored;
        if (!home_.empty()) fs::remove_all(home_, ignored);
    }

    void call_service(const std::string& method) {
        run_command(
            "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
            "--method org.freedesktop.Secret.Service." +
            method + " \"['" + collection_ + "']\" >/dev/null 2>&1 &");
    }
    // The unlock prompt's window, or nothing.
    static std::string prompt_window() {
        std::string window = run_command("xdotool search --name '^Unlock' 2>/dev/null | head -n 1");
        window.erase(window.find_last_not_of("\n") + 1);
        return window;
    }
    // Gives the prompt the focus, then `keys`: xdotool words after the focus
    // ("key Escape"), or a password to type and confirm.
    static void answer_prompt(const std::string& window, const std::string& keys) {
        run_command("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
        const std::string active = run_command("xdotool getactivewindow 2>/dev/null");
        if (active.substr(0, active.find('\n')) != window) return;  // not ready yet: the next look tries again
        if (keys.starts_with("password "))
            run_command("xdotool key ctrl+a type '" + keys.substr(9) + "' >/dev/null 2>&1; xdotool key Return");
        else
            run_command("xdotool " + keys + " >/dev/null 2>&1");
        std::this_thread::sleep_for(500ms);  // the prompt takes the answer before it is looked at again
    }
    // Waits until `work` has ended, answering an unlock prompt that shows
    // meanwhile with `keys` (see answer_prompt). Some operations prompt, some
    // fail at once on a locked keyring.
    // Past the deadline the keyring is ended, which ends the call.
    template <class T>
    T while_answering_prompts(std::future<T> work, const std::string& keys) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (work.wait_for(100ms) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > deadline && bus_pid_ > 0) {
                ADD_FAILURE() << "the keyring call never ended";
                ::kill(std::exchange(bus_pid_, 0), SIGTERM);
            }
            if (auto window = prompt_window(); !window.empty()) answer_prompt(window, keys);
        }
        return work.get();
    }

    fs::path home_;
    pid_t bus_pid_ = 0;
    std::string collection_;
};

TEST_F(LockedKeyring, ADismissedUnlockAnswersLockedAndTheSecretStaysForTheNextUnlock) {
    auto store = platform_credential_store();
    auto entry = store->open("penwick-locked-test", "refresh_token");
    ASSERT_TRUE(entry);
    ASSERT_TRUE((*entry)->set_password("a-secret-in-a-locked-keyring"));
    call_service("Lock");
    std::this_thread::sleep_for(500ms);

    auto answer =
        while_answering_prompts(std::async(std::launch::async, [&] { return (*entry)->get_password(); }), "key Escape");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, CredentialErrorKind::Locked) << answer.error().diagnostic();
    EXPECT_TRUE(answer.error().message().starts_with("The credential store is locked")) << answer.error().message();

    auto removed = while_answering_prompts(
        std::async(std::launch::async, [&] { return (*entry)->delete_credential(); }), "key Escape");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, CredentialErrorKind::Locked) << removed.error().diagnostic();

    // Read again, the prompt answered with the password: the secret is there.
    auto unlocked = while_answering_prompts(std::async(std::launch::async, [&] { return (*entry)->get_password(); }),
                                            std::string("password ") + PASSWORD);
    ASSERT_TRUE(unlocked) << unlocked.error().diagnostic();
    const std::optional<std::string> secret = *unlocked;
    EXPECT_EQ(secret, "a-secret-in-a-locked-keyring");
}

}  // namespace
}  // namespace penwick::platform
