// The capture commands, the platform layer's answers and the replacement road.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "capture/commands.hpp"
#include "capture/replacement.hpp"
#include "support/fake_app.hpp"

namespace penwick::capture {
namespace {

TEST(GetSelectedText, AnswersTheCaptureOrTheSampleText) {
    EXPECT_EQ(SAMPLE_TEXT.size(), 239u);
    const std::pair<Result<std::string>, std::string> cases[] = {
        {std::string(" word "), " word "},
        {std::string(" \n "), std::string(SAMPLE_TEXT)},
        {std::string(""), std::string(SAMPLE_TEXT)},
        {fail("Could not take ownership of the clipboard"), std::string(SAMPLE_TEXT)},
    };
    for (const auto& [captured, answer] : cases) {
        EXPECT_EQ(get_selected_text([captured] { return captured; }), answer);
    }
}

TEST(GetSelectedText, RunsOnTheBlockingPoolAndReportsAFailedTask) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    EXPECT_EQ(get_selected_text([&]() -> Result<std::string> {
                  ran_on = std::this_thread::get_id();
                  return std::string("x");
              }),
              "x");
    EXPECT_NE(ran_on, caller);

    EXPECT_EQ(get_selected_text([]() -> Result<std::string> { throw std::runtime_error("capture crashed"); }),
              fail("Task error: capture crashed"));
    EXPECT_EQ(get_selected_text_context([]() -> Result<std::string> { throw std::runtime_error("boom"); }),
              fail("Task error: boom"));
}

TEST(GetSelectedTextContext, NothingSelectedGivesTheFourKeyContext) {
    auto context = get_selected_text_context([] { return Result<std::string>(std::string()); });
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(to_json(*context).dump(),
              R"({"text":"","editable":false,"capture_method":"clipboard_fallback","capture_error":"empty"})");
    auto copied = get_selected_text_context([] { return Result<std::string>(std::string("hi")); });
    EXPECT_EQ(OrderedJson(*copied).dump(), R"({"text":"hi","editable":false,"capture_method":"clipboard_fallback"})");
}

TEST(ConsumePendingContext, AnswersTheContextOnceThenNull) {
    PendingHotkeyContext pending;
    pending.set(SelectedTextContext{"word", false, std::nullopt, "clipboard_fallback", std::nullopt});
    EXPECT_EQ(consume_pending_context(pending)->dump(),
              R"({"text":"word","editable":false,"capture_method":"clipboard_fallback"})");
    EXPECT_EQ(consume_pending_context(pending)->dump(), "null");
}

TEST(PlatformError, DisplayTexts) {
    EXPECT_EQ(PlatformError::not_available("x").display_text(), "Not available: x");
    EXPECT_EQ(PlatformError::permission_denied("y").display_text(), "Permission denied: y");
    EXPECT_EQ(PlatformError::timeout().display_text(), "Operation timed out");
    EXPECT_EQ(PlatformError::unknown("z").display_text(), "Unknown error: z");
}

// The system's platform: the permissions succeed, the stubs name their OS.
#ifdef _WIN32
constexpr std::string_view OS_NAME = "Windows";
#else
constexpr std::string_view OS_NAME = "Linux";
#endif

TEST(SystemPlatform, PermissionsSucceedAndTheStubsAreNotAvailable) {
    Platform& platform = system_platform();
    EXPECT_EQ(check_accessibility_permission(platform), true);
    EXPECT_EQ(request_accessibility_permission(platform)->dump(), "null");

    const auto not_available = [](std::string_view operation) {
        return std::unexpected(
            PlatformError::not_available(std::string(operation) + " not yet implemented on " + std::string(OS_NAME)));
    };
    EXPECT_EQ(platform.hide_application(), not_available("hide_application"));
#ifdef _WIN32
    EXPECT_EQ(platform.send_key_event(9, 0x100000), not_available("send_key_event"));
    EXPECT_EQ(platform.get_active_app_bundle_id(), not_available("get_active_app_bundle_id"));
    EXPECT_EQ(platform.activate_app_by_bundle_id("app"), not_available("activate_app_by_bundle_id"));
    EXPECT_EQ(platform.write_to_clipboard("text"), not_available("write_to_clipboard"));
#else
    // Linux has the paste-back's four (tried against a real desktop by the
    // integration tests); of keys it sends only the paste keys.
    EXPECT_EQ(platform.send_key_event(0x43, 0x100000),
              std::unexpected(PlatformError::not_available("send_key_event sends only the paste keys on Linux")));
#endif
    ASSERT_FALSE(platform.get_selected_text().has_value());
    EXPECT_EQ(platform.get_selected_text().error().kind(), PlatformError::Kind::NotAvailable);
}

// Answers from scripted values and records the requests it gets.
class ScriptedPlatform : public Platform {
public:
    PlatformResult<CursorPosition> cursor = CursorPosition{};
    std::vector<std::string> requests;

    PlatformResult<std::string> get_selected_text() override { return std::string(); }
    PlatformResult<CursorPosition> get_cursor_position() override { return cursor; }
    bool check_accessibility_permission() override { return true; }
    PlatformResult<void> request_accessibility_permission() override {
        return std::unexpected(PlatformError::permission_denied("refused"));
    }
    PlatformResult<void> send_key_event(std::uint16_t code, unsigned int modifiers) override {
        requests.push_back("send_key_event " + std::to_string(code) + " " + std::to_string(modifiers));
        return std::unexpected(PlatformError::timeout());
    }
    PlatformResult<void> hide_application() override { return {}; }
    PlatformResult<std::string> get_active_app_bundle_id() override { return std::string(); }
    bool activates = true;
    PlatformResult<void> activate_app_by_bundle_id(const std::string& id) override {
        requests.push_back("activate " + id);
        if (!activates) return std::unexpected(PlatformError::timeout());
        return {};
    }
    PlatformResult<void> write_to_clipboard(const std::string& text) override {
        requests.push_back("write_to_clipboard " + text);
        return std::unexpected(PlatformError::timeout());
    }
};

TEST(GetCursorPosition, WritesFloatingPointOrFailsWithTheDisplayText) {
    ScriptedPlatform platform;
    EXPECT_EQ(OrderedJson(*get_cursor_position(platform)).dump(), R"({"x":0.0,"y":0.0})");
    platform.cursor = CursorPosition{1919, 7};
    EXPECT_EQ(OrderedJson(*get_cursor_position(platform)).dump(), R"({"x":1919.0,"y":7.0})");
    platform.cursor = std::unexpected(PlatformError::unknown("XQueryPointer failed: cannot open the X display"));
    EXPECT_EQ(get_cursor_position(platform), fail("Unknown error: XQueryPointer failed: cannot open the X display"));
    EXPECT_EQ(request_accessibility_permission(platform), fail("Permission denied: refused"));
}

TEST(ReplaceInSource, KeepsOnlyTheLastTextAndOnlyWhenAnApplicationIsKnown) {
    runtime::StateRegistry registry;
    auto& previous = *registry.emplace<PreviousAppBundleId>();
    PendingReplacement pending;

    EXPECT_EQ(replace_in_source(pending, registry, "dropped")->dump(), "null");
    EXPECT_EQ(pending.get(), std::nullopt);
    EXPECT_FALSE(store_pending_replacement(previous, pending, "dropped too"));

    previous.set("org.example.Editor");
    EXPECT_EQ(replace_in_source(pending, registry, "first")->dump(), "null");
    EXPECT_EQ(replace_in_source(pending, registry, "second")->dump(), "null");
    EXPECT_EQ(pending.take(), "second");
}

TEST(PasteReplacement, WaitsThenAsksForTheClipboardWriteAndThePasteKeys) {
    host::FakeApp app;
    ScriptedPlatform platform;
    const auto started = std::chrono::steady_clock::now();
    paste_replacement(app, "new text", std::nullopt, platform);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    EXPECT_EQ(platform.requests, (std::vector<std::string>{"write_to_clipboard new text", "send_key_event 9 1048576"}));
}

TEST(PasteReplacement, PastesIntoTheSourceOnlyOnceItIsInFrontAgain) {
    host::FakeApp app;
    ScriptedPlatform platform;
    paste_replacement(app, "new text", std::string("0x4a00007"), platform);
    EXPECT_EQ(platform.requests, (std::vector<std::string>{"activate 0x4a00007", "write_to_clipboard new text",
                                                           "send_key_event 9 1048576"}));

    ScriptedPlatform elsewhere;
    elsewhere.activates = false;
    paste_replacement(app, "new text", std::string("0x4a00007"), elsewhere);
    EXPECT_EQ(elsewhere.requests, (std::vector<std::string>{"activate 0x4a00007"}));
}

}  // namespace
}  // namespace penwick::capture
