// XTest key input and the pointer position on the real X server.
#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "capture/commands.hpp"
#include "platform/linux/x11/key_sender.hpp"

namespace penwick {
namespace {

class X11InputTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-desktop.sh)";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
    bool is_down(KeySym keysym) {
        char keys[32];
        XQueryKeymap(display_, keys);
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        return keys[code / 8] & (1 << (code % 8));
    }
    Display* display_ = nullptr;
};

TEST_F(X11InputTest, DiscardingTheSimulatorReleasesWhatItHeldDown) {
    using platform::Key;
    using platform::KeyAction;
    auto sender = platform::x11::X11KeySender::open();
    ASSERT_TRUE(sender.has_value()) << sender.error();
    ASSERT_TRUE((*sender)->send(Key::Shift, KeyAction::Release).has_value());
    ASSERT_TRUE((*sender)->send(Key::Control, KeyAction::Press).has_value());
    EXPECT_TRUE(is_down(XK_Control_L));
    ASSERT_TRUE((*sender)->send(Key::Tab, KeyAction::Click).has_value());
    EXPECT_FALSE(is_down(XK_Tab));
    sender->reset();
    EXPECT_FALSE(is_down(XK_Control_L));
}

TEST_F(X11InputTest, CursorPositionIsTheServersPointer) {
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1234, 567}}) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
        auto position = capture::get_cursor_position(capture::system_platform());
        ASSERT_TRUE(position.has_value()) << position.error();
        EXPECT_EQ(*position, (capture::CursorPosition{double(x), double(y)}));
    }
    EXPECT_EQ(OrderedJson(*capture::get_cursor_position()).dump(), R"({"x":1234.0,"y":567.0})");
}

}  // namespace
}  // namespace penwick
