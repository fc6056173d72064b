// The X11 hotkey service against a real X server: keys are pressed with
// xdotool, and a second client connection plays "another program" that holds
// a key combination first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/linux/x11/hotkey_service.hpp"
#include "settings/commands.hpp"
#include "settings/settings.hpp"
#include "settings/startup.hpp"
#include "support/fake_app.hpp"
#include "support/hotkey_loop.hpp"
#include "temp_folder.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace penwick {
namespace {

using namespace std::chrono_literals;
using platform::HotkeyEvent;
using platform::HotkeyState;

// Another X client that grabs a key combination on the root window.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    void grab(KeySym keysym, unsigned modifiers) {
        XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }

private:
    Display* display_;
};

void press(const std::string& keys) {
    const std::string command = "xdotool key " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class X11Hotkeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-desktop.sh)";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
        hotkeys.emplace(loop.poster(), loop.recorder());
    }

    // Presses `keys` and expects a press and a release of `accelerator`, on the loop thread.
    void expect_fires(const std::string& keys, const std::string& accelerator) {
        press(keys);
        for (HotkeyState state : {HotkeyState::Pressed, HotkeyState::Released}) {
            auto event = loop.next_event();
            ASSERT_TRUE(event) << keys << " did not fire " << accelerator;
            EXPECT_EQ(event->first.accelerator, accelerator);
            EXPECT_EQ(event->first.state, state);
            EXPECT_TRUE(event->second) << "the handler ran off the loop thread";
        }
    }

    testing::HotkeyLoop loop;
    std::optional<platform::x11::X11HotkeyService> hotkeys;
};

TEST_F(X11Hotkeys, FiresWhateverTheLockKeysAndStopsWhenUnregistered) {
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Alt+KeyK"));
    expect_fires("ctrl+alt+k", "CommandOrControl+Alt+KeyK");

    press("Caps_Lock");
    press("Num_Lock");
    expect_fires("ctrl+alt+k", "CommandOrControl+Alt+KeyK");
    press("Caps_Lock");
    press("Num_Lock");

    // Either key form names the same combination.
    auto again = hotkeys->register_hotkey("Ctrl+Alt+K");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "The hotkey 'Ctrl+Alt+K' is already registered");
    ASSERT_TRUE(hotkeys->unregister_hotkey("Ctrl+Alt+K"));
    auto missing = hotkeys->unregister_hotkey("CommandOrControl+Alt+KeyK");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "The hotkey 'CommandOrControl+Alt+KeyK' is not registered");

    // The released key no longer fires: the next event is the other hotkey's.
    ASSERT_TRUE(hotkeys->register_hotkey("Alt+Shift+F7"));
    press("ctrl+alt+k");
    expect_fires("alt+shift+F7", "Alt+Shift+F7");
}

TEST_F(X11Hotkeys, TwoHotkeysOnOneKeyEachReportOnlyTheirOwnRelease) {
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Alt+KeyK"));
    ASSERT_TRUE(hotkeys->register_hotkey("Alt+Shift+KeyK"));
    // Both grabs are on the K key: letting it go ends only the hotkey that
    // was pressed. A release of the other would come before this press.
    expect_fires("ctrl+alt+k", "CommandOrControl+Alt+KeyK");
    expect_fires("alt+shift+k", "Alt+Shift+KeyK");
}

TEST_F(X11Hotkeys, KeyHeldByAnotherClientIsRefusedWithItsCause) {
    {
        OtherClient other;
        other.grab(XK_e, ControlMask | ShiftMask);
        auto taken = hotkeys->register_hotkey("CommandOrControl+Shift+E");
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error(), "The hotkey 'CommandOrControl+Shift+E' is already in use by another application");
    }
    // Free again once the other client has gone.
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Shift+E"));
    expect_fires("ctrl+shift+e", "CommandOrControl+Shift+E");

    auto unparsable = hotkeys->register_hotkey("");
    ASSERT_FALSE(unparsable);
    EXPECT_EQ(unparsable.error(), "Invalid hotkey '': the text is empty");
}

TEST_F(X11Hotkeys, StartUpFallsBackToTheDefaultWhenTheStoredHotkeyIsHeld) {
    testing::TempFolder temp;
    temp.write(
        "settings.json",
        R"({"settings":{"api_host":"https://h.example/","appearance":"dark","global_shortcut":"CommandOrControl+Alt+KeyK"}})");
    platform::JsonStoreFolder stores(temp.path());
    settings::CurrentShortcut current;
    current.set("stale");
    OtherClient other;
    other.grab(XK_k, ControlMask | Mod1Mask);

    std::ostringstream diagnostics;
    settings::register_startup_hotkey(stores, *hotkeys, current, diagnostics);

    EXPECT_EQ(current.get(), "CommandOrControl+Shift+E");
    EXPECT_EQ(settings::load_settings(stores),
              (settings::AppSettings{"CommandOrControl+Shift+E", "https://h.example/", "dark"}));
    EXPECT_EQ(diagnostics.str(), "");
    expect_fires("ctrl+shift+e", "CommandOrControl+Shift+E");
}

TEST_F(X11Hotkeys, UpdateToAHeldHotkeyRevertsAndTheOldOneStillFires) {
    testing::TempFolder temp;
    platform::JsonStoreFolder stores(temp.path());
    host::FakeApp app;
    settings::CurrentShortcut current;
    ASSERT_TRUE(hotkeys->register_hotkey(current.get()));
    OtherClient other;
    other.grab(XK_k, ControlMask | Mod1Mask);

    auto answer =
        settings::update_settings(app, stores, *hotkeys, current, "global_shortcut", "CommandOrControl+Alt+KeyK");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Failed to register 'CommandOrControl+Alt+KeyK': The hotkey 'CommandOrControl+Alt+KeyK' is already in "
              "use by another application. Reverted to 'CommandOrControl+Shift+E'.");
    EXPECT_EQ(current.get(), "CommandOrControl+Shift+E");
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "settings.json"));
    expect_fires("ctrl+shift+e", "CommandOrControl+Shift+E");
}

TEST_F(X11Hotkeys, ChangedHotkeyFiresAndTheOldOneDoesNot) {
    testing::TempFolder temp;
    platform::JsonStoreFolder stores(temp.path());
    host::FakeApp app;
    settings::CurrentShortcut current;
    settings::register_startup_hotkey(stores, *hotkeys, current);
    expect_fires("ctrl+shift+e", "CommandOrControl+Shift+E");

    ASSERT_TRUE(settings::update_settings(app, stores, *hotkeys, current, "global_shortcut", "Alt+Shift+Digit9"));
    EXPECT_EQ(current.get(), "Alt+Shift+Digit9");
    EXPECT_EQ(settings::load_settings(stores).global_shortcut, "Alt+Shift+Digit9");

    // The old combination first: had it fired, its events would come first.
    press("ctrl+shift+e");
    expect_fires("alt+shift+9", "Alt+Shift+Digit9");
}

// A user's key press that the server sends while the service is re-reading
// the keyboard after a mapping change (as happens when the keys come from
// another input device than the last ones) reaches the service inside a
// reply's wait: it must still be handled, not left unread until the next
// event.
TEST_F(X11Hotkeys, APressArrivingWhileTheKeyboardIsReReadStillFires) {
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Shift+KeyE"));
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode keys[] = {XKeysymToKeycode(other, XK_Control_L), XKeysymToKeycode(other, XK_Shift_L),
                            XKeysymToKeycode(other, XK_e)};
    int per_keycode = 0;
    KeySym* mapping = XGetKeyboardMapping(other, keys[2], 1, &per_keycode);
    ASSERT_NE(mapping, nullptr);
    // While the server is held, the service's request for the new mapping
    // waits; the press sent meanwhile lands before its answer.
    XGrabServer(other);
    XChangeKeyboardMapping(other, keys[2], per_keycode, mapping, 1);  // unchanged, but every client is told
    XSync(other, False);
    std::this_thread::sleep_for(200ms);  // the service reads the notice and asks for the mapping
    for (KeyCode key : keys) XTestFakeKeyEvent(other, key, True, CurrentTime);
    for (int i = 2; i >= 0; --i) XTestFakeKeyEvent(other, keys[i], False, CurrentTime);
    XSync(other, False);
    XUngrabServer(other);
    XSync(other, False);
    XFree(mapping);
    XCloseDisplay(other);

    for (HotkeyState state : {HotkeyState::Pressed, HotkeyState::Released}) {
        auto event = loop.next_event();
        ASSERT_TRUE(event) << "the hotkey's " << (state == HotkeyState::Pressed ? "press" : "release")
                           << " was left unread";
        EXPECT_EQ(event->first.state, state);
    }
}

}  // namespace
}  // namespace penwick

namespace penwick {
namespace {

TEST_F(X11Hotkeys, AHeldHotkeyIsOnePressAndOneRelease) {
    ASSERT_TRUE(hotkeys->register_hotkey("CommandOrControl+Shift+KeyJ"));
    // Held long enough for the server's autorepeat to start.
    ASSERT_EQ(
        std::system("xset r on r rate 200 30; xdotool keydown ctrl+shift+j; sleep 1.2; xdotool keyup j shift ctrl"), 0);
    for (HotkeyState state : {HotkeyState::Pressed, HotkeyState::Released}) {
        auto event = loop.next_event();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->first.state, state);
    }
    // Nothing more: the repeats were not reported.
    std::this_thread::sleep_for(300ms);
    press("ctrl+alt+F8");  // not registered: produces no event
    // A repeat's event would have come before this press was even sent.
    auto extra = loop.next_event(1s);
    EXPECT_FALSE(extra) << "an extra event: "
                        << (extra && extra->first.state == HotkeyState::Pressed ? "press" : "release");
}

}  // namespace
}  // namespace penwick
