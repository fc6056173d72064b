#include "capture/hotkey_road.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "capture/state.hpp"
#include "support/fake_app.hpp"

namespace penwick::capture {
namespace {

using host::FakeApp;
using host::Monitor;

Monitor monitor_at(int x, int y, unsigned width, unsigned height) {
    Monitor monitor;
    monitor.position = {x, y};
    monitor.size = {width, height};
    return monitor;
}

// A capture's answer, with nothing to say of its source.
CapturedText text_of(std::string text, CaptureSource source = CaptureSource::Clipboard) {
    CapturedText captured;
    captured.text = std::move(text);
    captured.source = source;
    return captured;
}

// The accessibility answer of an editable control in window `window`.
CapturedText editable_answer(std::string text, std::string window) {
    CapturedText captured = text_of(std::move(text), CaptureSource::Accessibility);
    captured.editable = true;
    captured.paste_target = std::move(window);
    return captured;
}

struct Road : ::testing::Test {
    FakeApp app;
    runtime::StateRegistry state;
    HotkeyPresses presses;
    std::shared_ptr<host::FakeWindow> panel = app.add_window("main");
    void SetUp() override {
        state.emplace<SuppressBlur>();
        state.emplace<PendingHotkeyContext>();
        state.emplace<PreviousAppBundleId>();
        panel->current = monitor_at(0, 0, 1920, 1080);
    }
    // A hotkey thread still running would use the app and state after they
    // are gone, and would make the next test's press be ignored.
    void TearDown() override {
        for (int i = 0; i < 500 && presses.thread_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(presses.thread_running()) << "a hotkey thread outlived its test";
    }
};

bool asked(const host::FakeWindow& window, const std::string& request) {
    return std::find(window.requests.begin(), window.requests.end(), request) != window.requests.end();
}

TEST(CentredPosition, PlacesTheWindowInTheMiddleOfItsMonitor) {
    struct Case {
        Monitor monitor;
        host::PhysicalSize window;
        std::optional<host::PhysicalPosition> expected;
    };
    const Case cases[] = {
        {monitor_at(0, 0, 1920, 1080), {600, 300}, host::PhysicalPosition{660, 390}},
        {monitor_at(1920, 0, 2560, 1440), {600, 300}, host::PhysicalPosition{2900, 570}},
        // Larger than its monitor: a negative offset, each halving truncating toward zero.
        {monitor_at(0, 0, 500, 201), {601, 300}, host::PhysicalPosition{-50, -49}},
        {monitor_at(0, 0, 0, 1080), {600, 300}, std::nullopt},
        {monitor_at(0, 0, 1920, 1080), {0, 300}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(centred_position(c.monitor, c.window), c.expected);
}

TEST_F(Road, ShowsTheCaptureCentredAndTellsThePage) {
    SelectedTextContext capture{"hello", false, std::nullopt, "clipboard_fallback", std::nullopt};
    show_popup(app, state, capture);

    EXPECT_EQ(panel->position, (host::PhysicalPosition{660, 390}));
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(panel->focused);
    EXPECT_TRUE(asked(*panel, "present 0")) << "without a press, no input time";
    EXPECT_TRUE(state.get<SuppressBlur>().value.load());
    EXPECT_EQ(state.get<PendingHotkeyContext>().get(), capture);
    auto events = app.emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "*");
    EXPECT_EQ(events[0].event, "shortcut-triggered-with-text");
    EXPECT_EQ(events[0].payload.dump(), R"({"text":"hello","editable":false,"capture_method":"clipboard_fallback"})");
}

TEST_F(Road, WithoutACaptureTheNoTextNoticeIsSentAndNothingIsPending) {
    state.get<PendingHotkeyContext>().set(
        SelectedTextContext{"old", false, std::nullopt, "clipboard_fallback", std::nullopt});
    show_popup(app, state, std::nullopt);
    EXPECT_FALSE(state.get<PendingHotkeyContext>().get().has_value());
    auto events = app.emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "shortcut-triggered");
    EXPECT_EQ(events[0].payload.dump(), R"({"error":"unable-to-select-text"})");
}

TEST_F(Road, AVisiblePanelIsLeftAlone) {
    panel->visible = true;
    show_popup(app, state, std::nullopt);
    EXPECT_TRUE(app.emitted().empty());
    EXPECT_FALSE(state.get<SuppressBlur>().value.load());
}

TEST_F(Road, AFailedCurrentMonitorQueryFallsBackToThePrimary) {
    panel->current_monitor_error = "no monitor";
    panel->primary = monitor_at(1920, 0, 2560, 1440);
    show_popup(app, state, std::nullopt);
    EXPECT_EQ(panel->position, (host::PhysicalPosition{2900, 570}));
}

TEST_F(Road, NoMonitorAtAllCentresAndBothMonitorsAreAsked) {
    panel->current_monitor_error = "no monitor";
    panel->primary_monitor_error = "no primary";
    show_popup(app, state, std::nullopt);
    EXPECT_TRUE(asked(*panel, "current_monitor"));
    EXPECT_TRUE(asked(*panel, "primary_monitor"));
    EXPECT_TRUE(asked(*panel, "center"));
}

TEST_F(Road, ACurrentMonitorQueryAnsweringNoneIsUsedAsNone) {
    panel->current = std::nullopt;
    panel->primary = monitor_at(1920, 0, 2560, 1440);
    show_popup(app, state, std::nullopt);
    EXPECT_TRUE(asked(*panel, "primary_monitor"));
    EXPECT_TRUE(asked(*panel, "center"));
}

TEST_F(Road, AFailedSizeQueryCentres) {
    panel->outer_size_error = "gone";
    show_popup(app, state, std::nullopt);
    EXPECT_TRUE(asked(*panel, "center"));
}

TEST_F(Road, SuppressBlurIsClearedAfterTheResetDelay) {
    show_popup(app, state, std::nullopt);
    EXPECT_TRUE(state.get<SuppressBlur>().value.load());
    // The reset runs on a timer thread of its own, which a busy machine may
    // start late; how long the flag holds is SuppressBlurReset's concern.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state.get<SuppressBlur>().value.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(state.get<SuppressBlur>().value.load());
}

TEST(SuppressBlurReset, HoldsTheFlagForThreeHundredMilliseconds) {
    auto suppress = std::make_shared<SuppressBlur>();
    suppress->value.store(true);
    const auto start = std::chrono::steady_clock::now();
    reset_suppress_blur(suppress);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(suppress->value.load());
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
}

TEST(CaptureWithRetries, PausesOneHundredMillisecondsBetweenAttempts) {
    std::vector<std::chrono::steady_clock::time_point> attempts;
    auto result = capture_selection_with_retries(
        [&]() -> Result<CapturedText> {
            attempts.push_back(std::chrono::steady_clock::now());
            return fail("nothing selected");
        },
        2);
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_GE(attempts[1] - attempts[0], std::chrono::milliseconds(100));
    EXPECT_LT(attempts[1] - attempts[0], std::chrono::milliseconds(1000));
}

TEST(CaptureWithRetries, AnAnswerEndsTheLoopAndOnlyAFailureIsTriedAgain) {
    struct Case {
        const char* name;
        std::vector<Result<CapturedText>> answers;
        std::optional<std::string> expected;
        int calls;
        const char* method;
        bool editable;
        std::string paste_target;
    };
    const std::vector<Case> cases = {
        {"a text, unchanged", {text_of("  text  ")}, "  text  ", 1, "clipboard_fallback", false, ""},
        {"nothing selected is final", {text_of(" \n\t"), text_of("second")}, std::nullopt, 1, "", false, ""},
        {"an accessibility answer of nothing selected is final",
         {text_of("", CaptureSource::Accessibility), text_of("second")},
         std::nullopt,
         1,
         "",
         false,
         ""},
        {"a failure is tried again",
         {fail("clipboard busy"), text_of("second")},
         "second",
         2,
         "clipboard_fallback",
         false,
         ""},
        {"two failures: nothing", {fail("a"), fail("b")}, std::nullopt, 2, "", false, ""},
        {"PRIMARY is a fallback, never editable",
         {text_of("picked", CaptureSource::Primary)},
         "picked",
         1,
         "clipboard_fallback",
         false,
         ""},
        {"the accessibility answer",
         {text_of("read", CaptureSource::Accessibility)},
         "read",
         1,
         "accessibility",
         false,
         ""},
        {"an editable accessibility answer names its window",
         {editable_answer("edit me", "0x4a00007")},
         "edit me",
         1,
         "accessibility",
         true,
         "0x4a00007"},
        {"editable but nowhere to paste back: not editable",
         {editable_answer("edit me", "")},
         "edit me",
         1,
         "accessibility",
         false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        auto result = capture_selection_with_retries([&] { return c.answers[calls++]; }, 2);
        EXPECT_EQ(calls, c.calls);
        if (c.expected) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->context.text, *c.expected);
            EXPECT_EQ(result->context.capture_method, c.method);
            EXPECT_EQ(result->context.editable, c.editable);
            EXPECT_EQ(result->paste_target, c.paste_target);
            EXPECT_FALSE(result->context.source_app.has_value());
            EXPECT_FALSE(result->context.capture_error.has_value());
        } else {
            EXPECT_FALSE(result.has_value());
        }
    }
}

TEST_F(Road, AnEditableCaptureRecordsItsWindowForTheReplacementAndAnyOtherForgetsIt) {
    auto& previous = state.get<PreviousAppBundleId>();
    const auto press_with = [&](CapturedText captured) {
        panel->visible = false;
        HotkeyRoad road{app, state, [captured] { return Result<CapturedText>(captured); }, presses};
        handle_hotkey_press(road);
    };
    press_with(editable_answer("edit me", "0x4a00007"));
    EXPECT_EQ(previous.get(), std::optional<std::string>("0x4a00007"));
    press_with(text_of("copied"));
    EXPECT_EQ(previous.get(), std::nullopt);
    press_with(editable_answer("edit me", "0x4a00007"));
    press_with(text_of("", CaptureSource::Accessibility));  // nothing selected
    EXPECT_EQ(previous.get(), std::nullopt);
}

TEST_F(Road, APressWhileThePanelIsVisibleAndFocusedDoesNothing) {
    panel->visible = true;
    panel->focused = true;
    std::atomic<int> copies{0};
    HotkeyRoad road{app, state,
                    [&]() -> Result<CapturedText> {
                        ++copies;
                        return text_of("x");
                    },
                    presses};
    handle_shortcut_event(road, platform::HotkeyState::Pressed);
    handle_shortcut_event(road, platform::HotkeyState::Released);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(copies.load(), 0);
}

TEST_F(Road, AReleaseStartsNoCapture) {
    std::mutex mutex;
    std::condition_variable copied;
    int copies = 0;
    HotkeyRoad road{app, state,
                    [&]() -> Result<CapturedText> {
                        std::lock_guard lock(mutex);
                        ++copies;
                        copied.notify_all();
                        return text_of("x");
                    },
                    presses};
    handle_shortcut_event(road, platform::HotkeyState::Released);
    std::unique_lock lock(mutex);
    // A capture thread would call the copy at once; none comes.
    EXPECT_FALSE(copied.wait_for(lock, std::chrono::milliseconds(300), [&] { return copies > 0; }));
    lock.unlock();
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(app.emitted().empty());
}

TEST_F(Road, APressWhileVisibleButNotFocusedCapturesAndDiscards) {
    panel->visible = true;
    std::atomic<int> copies{0};
    HotkeyRoad road{app, state,
                    [&]() -> Result<CapturedText> {
                        ++copies;
                        return text_of("x");
                    },
                    presses};
    handle_hotkey_press(road);
    EXPECT_EQ(copies.load(), 1);
    EXPECT_TRUE(app.emitted().empty());
}

TEST_F(Road, ThePressWaitsForTheHotkeysReleaseBeforeCapturing) {
    std::atomic<int> copies{0};
    HotkeyRoad road{app, state,
                    [&]() -> Result<CapturedText> {
                        ++copies;
                        return text_of("x");
                    },
                    presses};
    handle_shortcut_event(road, platform::HotkeyState::Pressed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(copies.load(), 0) << "captured while the hotkey was still held";
    handle_shortcut_event(road, platform::HotkeyState::Released);
    for (int i = 0; i < 100 && !panel->visible; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(copies.load(), 1);
    EXPECT_TRUE(panel->visible);
}

TEST_F(Road, ThePanelIsPresentedAsTheAnswerToThePressAtItsTime) {
    HotkeyRoad road{app, state, []() -> Result<CapturedText> { return text_of("x"); }, presses};
    handle_shortcut_event(road, platform::HotkeyState::Pressed, 4242);
    handle_shortcut_event(road, platform::HotkeyState::Released, 4300);
    for (int i = 0; i < 200 && !panel->visible; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(panel->mutex);
    EXPECT_TRUE(asked(*panel, "present 4242"));
    EXPECT_FALSE(asked(*panel, "show")) << "shown and focused in one request, with the time";
}

TEST_F(Road, APressWhileACaptureRunsStartsNoSecondCapture) {
    std::atomic<int> copies{0};
    HotkeyRoad road{app, state,
                    [&]() -> Result<CapturedText> {
                        ++copies;
                        std::this_thread::sleep_for(std::chrono::milliseconds(150));
                        return text_of("x");
                    },
                    presses};
    for (int press = 0; press < 3; ++press) {
        handle_shortcut_event(road, platform::HotkeyState::Pressed);
        handle_shortcut_event(road, platform::HotkeyState::Released);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int i = 0; i < 100 && !panel->visible; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(copies.load(), 1);
    EXPECT_EQ(app.emitted().size(), 1u);
}

TEST_F(Road, RoadsWithTheirOwnPressesRunIndependently) {
    // A second road, as another test would make it, while this one's capture is held.
    FakeApp other_app;
    runtime::StateRegistry other_state;
    other_state.emplace<SuppressBlur>();
    other_state.emplace<PendingHotkeyContext>();
    HotkeyPresses other_presses;
    auto other_panel = other_app.add_window("main");
    other_panel->current = monitor_at(0, 0, 1920, 1080);

    std::mutex mutex;
    std::condition_variable changed;
    bool held = true, first_copied = false;
    HotkeyRoad road{app, state,
                    [&]() -> Result<CapturedText> {
                        std::unique_lock lock(mutex);
                        first_copied = true;
                        changed.notify_all();
                        changed.wait(lock, [&] { return !held; });
                        return text_of("first");
                    },
                    presses};
    HotkeyRoad other{other_app, other_state, [] { return Result<CapturedText>(text_of("second")); }, other_presses};
    // However the test ends, the held capture goes on and its thread ends
    // before what it uses goes away.
    struct ReleaseAtEnd {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& held;
        HotkeyPresses& presses;
        ~ReleaseAtEnd() {
            {
                std::lock_guard lock(mutex);
                held = false;
            }
            changed.notify_all();
            for (int i = 0; i < 1000 && presses.thread_running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } release{mutex, changed, held, presses};

    handle_shortcut_event(road, platform::HotkeyState::Pressed);
    handle_shortcut_event(road, platform::HotkeyState::Released);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return first_copied; }));
    }
    handle_shortcut_event(other, platform::HotkeyState::Pressed);
    handle_shortcut_event(other, platform::HotkeyState::Released);
    for (int i = 0; i < 1000 && other_presses.thread_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(other_panel->visible) << "the second road waited for the first";
    EXPECT_TRUE(presses.thread_running());
}

}  // namespace
}  // namespace penwick::capture
