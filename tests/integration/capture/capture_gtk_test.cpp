// The whole capture against a real GTK window under the X server: the text
// selected there is answered, and the clipboard afterwards holds exactly what
// another owner had put there before, whatever its formats.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/clipboard_capture.hpp"
#include "capture/commands.hpp"
#include "clipboard_owners.hpp"
#include "clipboard_printer.hpp"
#include "platform/linux/x11/clipboard.hpp"
#include "source_app_client.hpp"

namespace penwick::capture {
namespace {

using platform::ClipboardContent;
using platform::x11::X11Clipboard;
using testing_support::bytes;
using testing_support::clipboard_now;
using testing_support::other_owner;
using testing_support::SourceApp;

std::vector<std::uint8_t> image_bytes(std::size_t size) {
    std::vector<std::uint8_t> data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (std::size_t i = data.size(); i < size; ++i) data.push_back(static_cast<std::uint8_t>(i * 31 + (i >> 9)));
    return data;
}

class CaptureFromGtk : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY")) app_ = SourceApp::start(CAPTURE_SOURCE_APP).release();
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-desktop.sh)";
        ASSERT_NE(app_, nullptr) << "cannot start " << CAPTURE_SOURCE_APP;
    }

    static SourceApp* app_;
};
SourceApp* CaptureFromGtk::app_ = nullptr;

TEST_F(CaptureFromGtk, AnswersTheSelectionAndGivesBackTheClipboardAsItWas) {
    const std::string selected = "Gr\u00fc\u00dfe, world \u2713";
    struct Case {
        const char* name;
        ClipboardContent before;
    };
    const Case cases[] = {
        {"a short text",
         {{"UTF8_STRING", "UTF8_STRING", 8, bytes("earlier")}, {"STRING", "STRING", 8, bytes("earlier")}}},
        {"an image", {{"image/png", "image/png", 8, image_bytes(700 * 1024)}}},
        {"files",
         {{"text/uri-list", "text/uri-list", 8, bytes("file:///home/user/report.pdf\r\n")},
          {"x-special/gnome-copied-files", "x-special/gnome-copied-files", 8,
           bytes("copy\nfile:///home/user/report.pdf")}}},
        {"HTML with a text",
         {{"text/html", "text/html", 8, bytes("<b>bold</b> words")},
          {"UTF8_STRING", "UTF8_STRING", 8, bytes("bold words")},
          {"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, bytes("bold words")}}},
        {"a custom type", {{"application/x-custom-test", "application/x-custom-test", 8, {0, 7, 0, 255, '\n'}}}},
        {"nothing at all", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = other_owner(c.before);
        ASSERT_TRUE(app_->select(selected));
        EXPECT_EQ(get_selected_text(), selected);
        EXPECT_EQ(clipboard_now(), c.before);
    }
}

TEST_F(CaptureFromGtk, GivesBackAClipboardThatAGtkApplicationHeld) {
    ASSERT_TRUE(app_->own_clipboard("copied earlier"));
    const ClipboardContent before = clipboard_now();  // GTK's own list of text formats
    ASSERT_GE(before.size(), 3u);
    ASSERT_TRUE(app_->select("selected later"));
    EXPECT_EQ(get_selected_text(), "selected later");
    EXPECT_EQ(clipboard_now(), before);
}

TEST_F(CaptureFromGtk, KeepsSpacesAroundTheSelection) {
    auto owner = other_owner({{"UTF8_STRING", "UTF8_STRING", 8, bytes("earlier")}});
    ASSERT_TRUE(app_->select("  two words  "));
    EXPECT_EQ(copy_selected_text(), "  two words  ");
}

TEST_F(CaptureFromGtk, NothingSelectedGivesTheEmptyContextAndTheSampleText) {
    const ClipboardContent before = {{"UTF8_STRING", "UTF8_STRING", 8, bytes("earlier")}};
    auto owner = other_owner(before);
    ASSERT_TRUE(app_->deselect());

    auto context = get_selected_text_context();
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(to_json(*context).dump(),
              R"({"text":"","editable":false,"capture_method":"clipboard_fallback","capture_error":"empty"})");
    EXPECT_EQ(get_selected_text(), std::string(SAMPLE_TEXT));
    EXPECT_EQ(clipboard_now(), before);
}

}  // namespace
}  // namespace penwick::capture
