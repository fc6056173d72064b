// The hotkey on a Wayland session, on a session bus of the test's own: the
// trigger command (the real program run with --trigger) reaching the
// running service, and the desktop portal's global shortcuts through the
// real xdg-desktop-portal with a stand-in backend (support/wayland/portal_standin.hpp).
// Neither needs a compositor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/wayland/activation.hpp"
#include "platform/linux/wayland/hotkey_service.hpp"
#include "platform/trigger_command.hpp"
#include "private_bus.hpp"
#include "settings/commands.hpp"
#include "settings/settings.hpp"
#include "settings/state.hpp"
#include "support/fake_app.hpp"
#include "support/hotkey_loop.hpp"
#include "support/wayland/portal_standin.hpp"
#include "temp_folder.hpp"

namespace penwick {
namespace {

using platform::HotkeyRoute;
using platform::HotkeyState;
using platform::wayland::HotkeyOptions;
using platform::wayland::SessionBus;
using platform::wayland::WaylandHotkeyService;

// Runs `command` through the shell; answers its exit code and what it wrote.
std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string trigger_command() { return platform::shell_word(PENWICK_EXE) + " --trigger"; }

class WaylandHotkeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_daemon = new testing::Child(testing::start_private_session_bus()); }
    static void TearDownTestSuite() { delete bus_daemon; }

    std::unique_ptr<WaylandHotkeyService> open(HotkeyOptions options) {
        auto bus = SessionBus::open();
        EXPECT_TRUE(bus) << bus.error();
        if (!bus) return nullptr;
        auto service = WaylandHotkeyService::open(*bus, loop.poster(), loop.recorder(), options);
        EXPECT_TRUE(service) << service.error();
        return service ? std::move(*service) : nullptr;
    }

    // Expects a press and a release of `accelerator`, on the loop's thread.
    void expect_press(const std::string& accelerator) {
        for (HotkeyState state : {HotkeyState::Pressed, HotkeyState::Released}) {
            auto event = loop.next_event(std::chrono::seconds(10));
            ASSERT_TRUE(event) << "no press of " << accelerator;
            EXPECT_EQ(event->first.accelerator, accelerator);
            EXPECT_EQ(event->first.state, state);
            EXPECT_TRUE(event->second) << "the handler ran off the loop's thread";
        }
    }

    static testing::Child* bus_daemon;
    testing::HotkeyLoop loop;
};
testing::Child* WaylandHotkeys::bus_daemon = nullptr;

TEST_F(WaylandHotkeys, TheTriggerCommandPressesTheRunningInstancesHotkeyAndBringsItsToken) {
    // No instance yet: the command says so and fails.
    auto [absent_code, absent_text] = run(trigger_command());
    EXPECT_EQ(absent_code, 1);
    EXPECT_EQ(absent_text, "Penwick is not running\n");

    auto hotkeys = open({.use_portal = false});
    ASSERT_TRUE(hotkeys);
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Shift+E"));
    (void)platform::wayland::take_activation_token();

    auto [code, text] = run("XDG_ACTIVATION_TOKEN=token-one " + trigger_command());
    EXPECT_EQ(code, 0) << text;
    expect_press("CommandOrControl+Shift+E");
    EXPECT_EQ(platform::wayland::take_activation_token(), "token-one");

    // A launcher of the X11 kind names its token DESKTOP_STARTUP_ID.
    std::tie(code, text) = run("env -u XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID=token-two " + trigger_command());
    EXPECT_EQ(code, 0) << text;
    expect_press("CommandOrControl+Shift+E");
    EXPECT_EQ(platform::wayland::take_activation_token(), "token-two");
}

TEST_F(WaylandHotkeys, WithoutAPortalTheRouteIsTheCommandWithASwayLineForTheRegisteredHotkey) {
    auto hotkeys = open({.use_portal = false});
    ASSERT_TRUE(hotkeys);
    ::setenv("XDG_CURRENT_DESKTOP", "sway", 1);
    ASSERT_TRUE(hotkeys->register_hotkey("Alt+Shift+KeyK"));
    const std::string command = platform::trigger_command_line();
    EXPECT_EQ(hotkeys->route(),
              (HotkeyRoute{HotkeyRoute::Kind::Command, "", command, "bindsym Alt+Shift+k exec " + command}));
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    EXPECT_EQ(hotkeys->route(), (HotkeyRoute{HotkeyRoute::Kind::Command, "", command, ""}));

    // One hotkey at a time; the same text twice is the interface's error.
    EXPECT_EQ(hotkeys->register_hotkey("Alt+Shift+K").error(), "The hotkey 'Alt+Shift+K' is already registered");
    EXPECT_FALSE(hotkeys->register_hotkey("Ctrl+KeyJ"));
    EXPECT_EQ(hotkeys->unregister_hotkey("Ctrl+KeyJ").error(), "The hotkey 'Ctrl+KeyJ' is not registered");
    EXPECT_TRUE(hotkeys->unregister_hotkey("Alt+Shift+KeyK"));
    EXPECT_TRUE(hotkeys->register_hotkey("Ctrl+KeyJ"));
    EXPECT_EQ(hotkeys->register_hotkey("Ctrl+").error(), "Invalid hotkey 'Ctrl+': it has an empty part");
}

class WaylandPortalHotkeys : public WaylandHotkeys {
protected:
    void SetUp() override {
        ASSERT_EQ(standin.error(), "");
        portal = standin.start_portal(folder.path() / "portals");
        ASSERT_EQ(standin.error(), "");
    }

    testing::TempFolder folder;
    testing::PortalStandin standin;
    testing::Child portal;
};

TEST_F(WaylandPortalHotkeys, TheHotkeyIsThePreferredTriggerItsActivationsArePressesAndAChangeBindsAnew) {
    auto hotkeys = open({});
    ASSERT_TRUE(hotkeys);
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Shift+E"));
    const std::string first = standin.last_session();
    EXPECT_TRUE(standin.logged("bind " + first + " show-panel CTRL+SHIFT+e"))
        << ::testing::PrintToString(standin.log());
    EXPECT_EQ(hotkeys->route(), (HotkeyRoute{HotkeyRoute::Kind::Portal, "Press CTRL+SHIFT+e", "", ""}));

    (void)platform::wayland::take_activation_token();
    standin.press("portal-token");
    expect_press("CommandOrControl+Shift+E");
    EXPECT_EQ(platform::wayland::take_activation_token(), "portal-token");

    // The settings change: the old session closes, a new one binds the new key.
    const platform::JsonStoreFolder stores(folder.path());
    settings::CurrentShortcut current;
    current.set("CommandOrControl+Shift+E");
    host::FakeApp app;
    auto changed = settings::update_settings(app, stores, *hotkeys, current, "global_shortcut", Json("Alt+KeyK"));
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(current.get(), "Alt+KeyK");
    const std::string second = standin.last_session();
    EXPECT_NE(second, first);
    EXPECT_TRUE(standin.wait_until([&] { return standin.logged("close " + first); }));
    EXPECT_TRUE(standin.logged("bind " + second + " show-panel ALT+k"));
    EXPECT_EQ(hotkeys->route().trigger, "Press ALT+k");
    standin.press("second-token");
    expect_press("Alt+KeyK");
}

TEST_F(WaylandPortalHotkeys, ACancelledDialogRefusesTheChangeAndTheOldHotkeyIsBoundAgain) {
    auto hotkeys = open({});
    ASSERT_TRUE(hotkeys);
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Shift+E"));
    standin.answer_with(testing::PortalStandin::Answer::Cancel);
    EXPECT_EQ(hotkeys->register_hotkey("Alt+KeyK").error(),
              "The hotkey 'CommandOrControl+Shift+E' is registered: a Wayland session gives one hotkey at a time");

    const platform::JsonStoreFolder stores(folder.path());
    settings::CurrentShortcut current;
    current.set("CommandOrControl+Shift+E");
    host::FakeApp app;
    auto changed = settings::update_settings(app, stores, *hotkeys, current, "global_shortcut", Json("Alt+KeyK"));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(),
              "Failed to register 'Alt+KeyK': the desktop's shortcut dialog was cancelled. Reverted to "
              "'CommandOrControl+Shift+E'.");
    EXPECT_EQ(current.get(), "CommandOrControl+Shift+E");
    // The revert asked the desktop too, and it cancelled again: the command serves.
    EXPECT_EQ(hotkeys->route().kind, HotkeyRoute::Kind::Command);
}

TEST_F(WaylandPortalHotkeys, AnAnswerAfterTheWaitCompletesTheBinding) {
    standin.answer_with(testing::PortalStandin::Answer::Late);
    auto hotkeys = open({.bind_wait = std::chrono::milliseconds(100)});
    ASSERT_TRUE(hotkeys);
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Shift+E"));
    EXPECT_EQ(hotkeys->route(), (HotkeyRoute{HotkeyRoute::Kind::Portal, "", "", ""}));
    EXPECT_TRUE(standin.wait_until([&] { return hotkeys->route().trigger == "Press CTRL+SHIFT+e"; }));
}

}  // namespace
}  // namespace penwick
