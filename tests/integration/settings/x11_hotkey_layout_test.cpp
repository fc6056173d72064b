// The X11 hotkey service while the keyboard layout changes at run time
// (setxkbmap, as a user's layout switch does): the grab follows the key that
// gives the hotkey's symbol, and the key it leaves reaches the focused program.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "platform/linux/x11/hotkey_service.hpp"
#include "support/hotkey_loop.hpp"

// Last: Xlib's macros clash with the headers above.
#include "support/x11_keyboard.hpp"

namespace penwick {
namespace {

using namespace std::chrono_literals;
using platform::HotkeyState;
using testing::HotkeyLoop;
using x11_keyboard::KeyboardLayout;
using x11_keyboard::KeyWitness;

constexpr const char* HOTKEY = "CommandOrControl+Shift+E";

// The service's diagnostic lines, to wait on: each follows the grab it tells of.
class Diagnostics {
public:
    platform::x11::HotkeyDiagnostics sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            changed_.notify_all();
        };
    }
    // The next line, or the empty text when none came within `within`.
    std::string next(std::chrono::milliseconds within = 5s) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, within, [&] { return !lines_.empty(); })) return {};
        std::string line = lines_.front();
        lines_.pop_front();
        return line;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
};

class X11HotkeyLayout : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-desktop.sh)";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
        if (!KeyboardLayout::available()) GTEST_SKIP() << "needs setxkbmap and xkbcomp";
        layout.emplace();
        layout->set("-layout us");
        hotkeys.emplace(loop.poster(), loop.recorder(), diagnostics.sink());
        ASSERT_TRUE(witness.ready());
        ASSERT_TRUE(hotkeys->register_hotkey(HOTKEY));
    }

    // Pressing the hotkey's symbols, as xdotool finds them in the current
    // map, reaches the service: a press and a release.
    void expect_fires() {
        ASSERT_EQ(std::system("xdotool key ctrl+shift+e"), 0);
        for (HotkeyState state : {HotkeyState::Pressed, HotkeyState::Released}) {
            auto event = loop.next_event();
            ASSERT_TRUE(event) << "ctrl+shift+e did not reach the service";
            EXPECT_EQ(event->first.accelerator, HOTKEY);
            EXPECT_EQ(event->first.state, state);
        }
    }

    // Ctrl+Shift on the key `keycode` reaches the focused program: nothing grabs it.
    void expect_reaches_program(unsigned keycode) {
        x11_keyboard::press_keycode(keycode, {XK_Control_L, XK_Shift_L});
        auto key = witness.next_press();
        ASSERT_TRUE(key) << "key code " << keycode << " did not reach the focused program";
        EXPECT_EQ(key->keycode, keycode);
        EXPECT_EQ(key->state & (ControlMask | ShiftMask), unsigned(ControlMask | ShiftMask));
    }

    HotkeyLoop loop;
    Diagnostics diagnostics;
    std::optional<KeyboardLayout> layout;  // the display's own layout comes back at the end
    std::optional<platform::x11::X11HotkeyService> hotkeys;
    KeyWitness witness;
};

TEST_F(X11HotkeyLayout, TheGrabFollowsTheKeyOfItsSymbolToDvorakAndBack) {
    const unsigned us_e = x11_keyboard::keycode_of(XK_e);
    expect_fires();

    layout->set("-layout us -variant dvorak");
    const unsigned dvorak_e = x11_keyboard::keycode_of(XK_e);
    ASSERT_NE(dvorak_e, us_e);
    EXPECT_EQ(diagnostics.next(),
              "The hotkey 'CommandOrControl+Shift+E' follows the new keyboard layout, on key code " +
                  std::to_string(dvorak_e));
    expect_fires();
    expect_reaches_program(us_e);  // the old key types its own character again ('.' in dvorak)

    layout->set("-layout us");
    EXPECT_EQ(
        diagnostics.next(),
        "The hotkey 'CommandOrControl+Shift+E' follows the new keyboard layout, on key code " + std::to_string(us_e));
    expect_fires();
    expect_reaches_program(dvorak_e);

    // It is still the hotkey it was registered as: it lets go by its text.
    ASSERT_TRUE(hotkeys->unregister_hotkey(HOTKEY));
    expect_reaches_program(us_e);
}

TEST_F(X11HotkeyLayout, ALayoutWithoutTheKeyDropsTheGrabUntilALayoutHasItAgain) {
    const unsigned us_e = x11_keyboard::keycode_of(XK_e);
    ASSERT_TRUE(hotkeys->register_hotkey("Alt+Shift+KeyE"));
    layout->set("-layout ru");  // Cyrillic only: no key gives 'e'
    ASSERT_EQ(x11_keyboard::keycode_of(XK_e), 0u);
    for (const char* hotkey : {HOTKEY, "Alt+Shift+KeyE"})
        EXPECT_EQ(diagnostics.next(), "The hotkey '" + std::string(hotkey) +
                                          "' cannot be pressed: the keyboard layout has no key 'KeyE'; it comes back "
                                          "with a layout that has one");
    expect_reaches_program(us_e);

    // One that cannot be pressed can still be let go; a new one on a missing
    // key is refused at once.
    ASSERT_TRUE(hotkeys->unregister_hotkey("Alt+Shift+KeyE"));
    auto missing = hotkeys->register_hotkey("Alt+Shift+KeyK");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Invalid hotkey 'Alt+Shift+KeyK': the key 'KeyK' is not on this keyboard");

    layout->set("-layout us");
    EXPECT_EQ(diagnostics.next(),
              "The hotkey 'CommandOrControl+Shift+E' can be pressed again, on key code " + std::to_string(us_e));
    expect_fires();
    EXPECT_EQ(diagnostics.next(200ms), "") << "the hotkey let go came back";
}

}  // namespace
}  // namespace penwick
