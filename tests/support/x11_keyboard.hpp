#pragma once
// The keyboard of the test's X display, for tests that change its layout and
// watch where keys land. Include it last: Xlib's macros (None, Bool, Status)
// clash with many headers.
//
// KeyboardLayout keeps the keymap the display had and puts it back when it
// goes. KeyWitness is "the focused program": a window of a client of its
// own that has the input focus and records every key that reaches it.
#include <gtest/gtest.h>
#include <poll.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace penwick::x11_keyboard {

class KeyboardLayout {
public:
    KeyboardLayout() : saved_(std::filesystem::temp_directory_path() / ("keymap-" + std::to_string(::getpid()))) {
        saved_ok_ = run("xkbcomp -xkb \"$DISPLAY\" " + saved_.string());
    }
    ~KeyboardLayout() {
        if (saved_ok_) run("xkbcomp " + saved_.string() + " \"$DISPLAY\"");
        std::filesystem::remove(saved_);
    }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // setxkbmap with these arguments, e.g. "-layout us -variant dvorak".
    void set(const std::string& arguments) { ASSERT_TRUE(run("setxkbmap " + arguments)) << "setxkbmap " << arguments; }

    static bool available() {
        return std::system("command -v setxkbmap >/dev/null && command -v xkbcomp >/dev/null") == 0;
    }

private:
    static bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }
    std::filesystem::path saved_;
    bool saved_ok_ = false;
};

// A key as the focused program received it.
struct ReceivedKey {
    unsigned keycode = 0;
    unsigned state = 0;        // the modifier bits (and XKB group) of the event
    KeySym keysym = NoSymbol;  // what the program reads, with the map of the moment
};

class KeyWitness {
public:
    KeyWitness() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;  // mapped at once, no window manager between
        attributes.event_mask = KeyPressMask | FocusChangeMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XSync(display_, False);
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    ~KeyWitness() {
        if (display_) XCloseDisplay(display_);
    }
    KeyWitness(const KeyWitness&) = delete;
    KeyWitness& operator=(const KeyWitness&) = delete;

    bool ready() const { return display_ != nullptr; }

    // The next press of a key other than a modifier that reaches the window,
    // or none within `within`.
    std::optional<ReceivedKey> next_press(std::chrono::milliseconds within = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != KeyPress) continue;
                const KeySym keysym = read(event.xkey);
                if (IsModifierKey(keysym)) continue;  // the Ctrl or Shift held for the key
                return ReceivedKey{event.xkey.keycode, event.xkey.state, keysym};
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

private:
    // What a program reading the event with the current map gets: looked up
    // on a connection opened now, so no map of an earlier moment is cached.
    static KeySym read(const XKeyEvent& key) {
        Display* now = XOpenDisplay(nullptr);
        if (!now) return NoSymbol;
        XKeyEvent copy = key;
        copy.display = now;
        KeySym keysym = NoSymbol;
        char text[16];
        XLookupString(&copy, text, sizeof text, &keysym, nullptr);
        XCloseDisplay(now);
        return keysym;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
};

// Presses and releases `keycode` with the keys of `modifiers` held, by key
// code, whatever the map makes of it.
inline void press_keycode(unsigned keycode, std::initializer_list<KeySym> modifiers) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (KeySym modifier : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    for (KeySym modifier : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// The key code that gives `keysym` in the current map, 0 when none does.
inline unsigned keycode_of(KeySym keysym) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const unsigned keycode = XKeysymToKeycode(display, keysym);
    XCloseDisplay(display);
    return keycode;
}

}  // namespace penwick::x11_keyboard
