// XTest key input and the pointer position on the real X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "capture/commands.hpp"
#include "platform/linux/x11/key_sender.hpp"

// Last: Xlib's macros clash with the headers above.
#include "support/x11_keyboard.hpp"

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

// The copy and paste keys go by key symbol: whatever the layout, they are
// sent on the keys that give C and V now.
TEST_F(X11InputTest, CopyAndPasteKeysGoOnTheKeysOfCAndVWhateverTheLayout) {
    using platform::Key;
    using platform::KeyAction;
    if (!x11_keyboard::KeyboardLayout::available()) GTEST_SKIP() << "needs setxkbmap and xkbcomp";
    x11_keyboard::KeyboardLayout layout;  // the display's own comes back at the end
    x11_keyboard::KeyWitness witness;
    ASSERT_TRUE(witness.ready());
    const char* layouts[] = {
        "-layout us",
        "-layout us -variant dvorak",
        "-layout fr",
        // Latin letters only in the second group: the keys that give C and V
        // there (Cyrillic in the first). With Ctrl held, programs read them as
        // the Latin letters: Xlib by its control fallback, GTK, Qt and the
        // browsers by their shortcut rules.
        "-layout ru,us",
    };
    for (const char* arguments : layouts) {
        SCOPED_TRACE(arguments);
        layout.set(arguments);
        // A simulator opened after the change, as each capture and paste opens its own.
        auto sender = platform::x11::X11KeySender::open();
        ASSERT_TRUE(sender.has_value()) << sender.error();
        for (auto [key, keysym] : {std::pair{Key::C, KeySym(XK_c)}, std::pair{Key::V, KeySym(XK_v)}}) {
            ASSERT_TRUE((*sender)->send(Key::Control, KeyAction::Press).has_value());
            ASSERT_TRUE((*sender)->send(key, KeyAction::Click).has_value());
            ASSERT_TRUE((*sender)->send(Key::Control, KeyAction::Release).has_value());
            auto received = witness.next_press();
            ASSERT_TRUE(received) << "no key reached the focused program";
            EXPECT_EQ(received->keycode, x11_keyboard::keycode_of(keysym));
            EXPECT_EQ(received->keysym, keysym) << "read as " << XKeysymToString(received->keysym);
            EXPECT_TRUE(received->state & ControlMask);
        }
    }
    // Without Latin letters no key is Ctrl+C to a program: nothing is sent.
    layout.set("-layout ru");
    auto none = platform::x11::X11KeySender::open();
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), "The keyboard map has no key for c");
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
