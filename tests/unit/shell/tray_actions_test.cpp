#include "shell/tray_actions.hpp"
#include "shell/focus_rule.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "capture/state.hpp"
#include "shell/settings_window.hpp"
#include "shell/state.hpp"
#include "shell/state_registration.hpp"
#include "support/fake_app.hpp"

namespace penwick::shell {
namespace {

using namespace std::chrono_literals;

struct Shell : ::testing::Test {
    host::FakeApp app;
    runtime::StateRegistry state;
    std::shared_ptr<host::FakeWindow> panel = app.add_window("main");
    std::atomic<int> shows{0};
    std::atomic<bool> release_show{true};
    std::vector<std::string> pasted;
    std::mutex pasted_mutex;
    CaptureRoutines routines{
        [this](host::App&, runtime::StateRegistry&, std::optional<capture::SelectedTextContext> capture) {
            EXPECT_FALSE(capture.has_value());
            ++shows;
            while (!release_show.load()) std::this_thread::sleep_for(1ms);
        },
        [this](host::App&, runtime::StateRegistry&, std::string text) {
            std::lock_guard lock(pasted_mutex);
            pasted.push_back(std::move(text));
        }};

    // The process's own values, as start-up registers them: every flag clear,
    // nothing pending.
    void SetUp() override { register_managed_state(state); }
    void lose_focus(const std::string& label = "main") {
        handle_window_event(app, state, routines, {label, host::WindowEventKind::Unfocused});
    }
    void wait_until(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(2ms);
    }
};

TEST_F(Shell, QuitExitsWithZeroAndHelpDoesNothing) {
    handle_tray_menu_event(app, state, routines, "help");
    handle_tray_menu_event(app, state, routines, "no-such-item");
    EXPECT_FALSE(app.exit_code.has_value());
    EXPECT_TRUE(app.emitted().empty());
    handle_tray_menu_event(app, state, routines, "quit");
    EXPECT_EQ(app.exit_code, 0);
}

TEST_F(Shell, CheckForUpdatesIsAnnouncedToEveryWindowWithNull) {
    handle_tray_menu_event(app, state, routines, "check-for-updates");
    auto events = app.emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "*");
    EXPECT_EQ(events[0].event, "check-for-updates");
    EXPECT_TRUE(events[0].payload.is_null());
}

TEST_F(Shell, OpenTwiceQuicklyShowsThePanelOnceAndClearsTheFlag) {
    release_show = false;
    handle_tray_menu_event(app, state, routines, "open-penwick");
    handle_tray_menu_event(app, state, routines, "open-penwick");
    wait_until([&] { return shows.load() == 1; });
    EXPECT_TRUE(state.get<TrayToggleInProgress>().value.load());
    release_show = true;
    wait_until([&] { return !state.get<TrayToggleInProgress>().value.load(); });
    EXPECT_EQ(shows.load(), 1);
    EXPECT_FALSE(state.get<TrayToggleInProgress>().value.load());
}

TEST_F(Shell, OpenWhileThePanelIsVisibleDoesNothing) {
    panel->visible = true;
    handle_tray_menu_event(app, state, routines, "open-penwick");
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(shows.load(), 0);
}

TEST_F(Shell, TheFlagIsClearedEvenWhenTheShowRoutineFails) {
    routines.show_popup = [](host::App&, runtime::StateRegistry&, std::optional<capture::SelectedTextContext>) {
        throw std::runtime_error("show failed");
    };
    state.get<TrayToggleInProgress>().value.store(true);
    EXPECT_THROW(run_tray_toggle(app, state, routines), std::runtime_error);
    EXPECT_FALSE(state.get<TrayToggleInProgress>().value.load());
}

TEST_F(Shell, SettingsTwiceGivesOneWindowAndAClosedOneIsBuiltAfresh) {
    handle_tray_menu_event(app, state, routines, "settings");
    handle_tray_menu_event(app, state, routines, "settings");
    ASSERT_EQ(app.created.size(), 1u);
    EXPECT_EQ(app.created[0].label, "settings");
    EXPECT_EQ(app.created[0].title, "Penwick Settings");
    EXPECT_EQ(app.created[0].url, "/");
    EXPECT_EQ(app.created[0].width, 800);
    EXPECT_EQ(app.created[0].height, 600);
    auto settings = app.windows.at("settings");
    EXPECT_EQ(settings->requests.back(), "set_focus");

    (void)settings->close();
    handle_tray_menu_event(app, state, routines, "settings");
    EXPECT_EQ(app.created.size(), 2u);
}

TEST_F(Shell, LosingFocusHidesThePanelAndHandsOnTheReplacementOnce) {
    panel->visible = true;
    state.get<capture::PendingHotkeyContext>().set(
        capture::SelectedTextContext{"t", false, std::nullopt, "clipboard_fallback", std::nullopt});
    state.get<capture::PendingReplacement>().set(std::string("new text"));
    lose_focus();
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(state.get<capture::PendingHotkeyContext>().get().has_value());
    wait_until([&] {
        std::lock_guard l(pasted_mutex);
        return !pasted.empty();
    });
    lose_focus();
    std::this_thread::sleep_for(20ms);
    std::lock_guard l(pasted_mutex);
    EXPECT_EQ(pasted, std::vector<std::string>{"new text"});
}

TEST_F(Shell, AnyFlagHoldsThePanelOpenAndKeepsTheContext) {
    auto set_flag = std::vector<std::function<void(bool)>>{
        [&](bool v) { state.get<capture::SuppressBlur>().value = v; },
        [&](bool v) { state.get<KeepWindow>().value = v; },
        [&](bool v) { state.get<TrayToggleInProgress>().value.store(v); },
    };
    for (auto& set : set_flag) {
        panel->visible = true;
        state.get<capture::PendingHotkeyContext>().set(
            capture::SelectedTextContext{"t", false, std::nullopt, "clipboard_fallback", std::nullopt});
        set(true);
        lose_focus();
        EXPECT_TRUE(panel->visible);
        EXPECT_TRUE(state.get<capture::PendingHotkeyContext>().get().has_value());
        set(false);
        lose_focus();
        EXPECT_FALSE(panel->visible);
    }
}

TEST_F(Shell, OtherWindowsAndOtherEventsChangeNothing) {
    panel->visible = true;
    auto settings = app.add_window("settings");
    settings->visible = true;
    lose_focus("settings");
    handle_window_event(app, state, routines, {"main", host::WindowEventKind::Focused});
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(settings->visible);
}

}  // namespace
}  // namespace penwick::shell
