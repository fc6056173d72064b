// The selection context: its JSON form, the failure classes and the builder.
#include <gtest/gtest.h>

#include "base/white_space.hpp"
#include "capture/context_builder.hpp"

namespace penwick::capture {
namespace {

TEST(SelectedTextContextJson, CompactWithKeysInOrderAndAbsentKeysLeftOut) {
    struct Case {
        SelectedTextContext context;
        const char* json;
    };
    const Case cases[] = {
        {{"word", false, std::nullopt, "clipboard_fallback", std::nullopt},
         R"({"text":"word","editable":false,"capture_method":"clipboard_fallback"})"},
        {{"", false, std::nullopt, "clipboard_fallback", "empty"},
         R"({"text":"","editable":false,"capture_method":"clipboard_fallback","capture_error":"empty"})"},
        {{"a \"b\"", true, "editor", "accessibility", std::nullopt},
         R"({"text":"a \"b\"","editable":true,"source_app":"editor","capture_method":"accessibility"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_json(c.context).dump(), c.json);
}

TEST(ClassifyCaptureError, MapsFailureTextsToTheirClass) {
    const std::pair<const char*, const char*> cases[] = {
        {"Operation timed out", "timeout"},
        {"Permission denied: no access", "permission_denied"},
        {"ACCESSIBILITY is off", "permission_denied"},
        {"request TIMEOUT", "timeout"},
        {"permission check timed out", "permission_denied"},
        {"process is not trusted", "permission_denied"},
        {"Could not take ownership of the clipboard", "not_available"},
        {"", "not_available"},
        {"time out", "not_available"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(classify_capture_error(text), expected) << text;
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  word  ", "word"},
        {"\t\r\n \v\f", ""},
        {"\u00a0\u3000x y\u2028\u0085", "x y"},
        {"\u200bword", "\u200bword"},  // zero-width space is not White_Space
        {"caf\u00e9 ", "caf\u00e9"},
        {"\xff ", "\xff"},  // an invalid byte is content
        {"", ""},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

TEST(BuildSelectionContext, FollowsTheAccessibilityAnswerThenTheClipboard) {
    const AccessibilityAnswer failed = std::unexpected<std::string>("non-macOS");
    struct Case {
        const char* name;
        AccessibilityAnswer answer;
        Result<std::string> captured;
        SelectedTextContext expected;
        bool captures;
    };
    const Case cases[] = {
        {"accessibility text wins",
         AccessibleSelection{" sel ", true},
         std::string("ignored"),
         {" sel ", true, std::nullopt, "accessibility", std::nullopt},
         false},
        {"blank accessibility text keeps its flag",
         AccessibleSelection{"  ", true},
         std::string(" copied "),
         {" copied ", true, std::nullopt, "clipboard_fallback", std::nullopt},
         true},
        {"failed accessibility answer is not editable",
         failed,
         std::string("copied"),
         {"copied", false, std::nullopt, "clipboard_fallback", std::nullopt},
         true},
        {"blank capture is empty",
         failed,
         std::string("\n \t"),
         {"", false, std::nullopt, "clipboard_fallback", "empty"},
         true},
        {"blank capture drops the flag",
         AccessibleSelection{"", true},
         std::string(""),
         {"", false, std::nullopt, "clipboard_fallback", "empty"},
         true},
        {"capture failure is classified",
         failed,
         fail("Operation timed out"),
         {"", false, std::nullopt, "clipboard_fallback", "timeout"},
         true},
        {"other failure is not available",
         AccessibleSelection{"", true},
         fail("Cannot open the X display"),
         {"", false, std::nullopt, "clipboard_fallback", "not_available"},
         true},
    };
    for (const auto& c : cases) {
        bool ran = false;
        const auto context = build_selection_context(c.answer, [&] {
            ran = true;
            return c.captured;
        });
        EXPECT_EQ(context, c.expected) << c.name;
        EXPECT_EQ(ran, c.captures) << c.name;
    }
}

}  // namespace
}  // namespace penwick::capture
