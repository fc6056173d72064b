// The focus watch of a GTK window under the virtual display: another client
// grabs the keyboard (actively, and passively as a hotkey does when its keys
// are pressed) and moves the input focus, and the watch reports only the
// moves.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/gdk_window_system.hpp"
#include "platform/linux/x11/gdk_window_system.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using namespace std::chrono_literals;

// Runs GTK's loop until `done` holds or `limit` has passed.
template <class Done>
bool run_loop_until(Done done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}
void run_loop_for(std::chrono::milliseconds span) {
    run_loop_until([] { return false; }, span);
}

class X11Focus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 200, 100);
        gtk_widget_realize(window_);
        watch_ = penwick::platform::watch_focus(window_, [this](bool focused) { changes_.push_back(focused); });
        ASSERT_NE(watch_, nullptr);
        gtk_widget_show(window_);
        xid_ = GDK_WINDOW_XID(gtk_widget_get_window(window_));
        // Another window of the other client, mapped at once (no window
        // manager between), to take the focus from the GTK window.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        away_ = XCreateWindow(other_, DefaultRootWindow(other_), 300, 0, 50, 50, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(other_, away_);
        focus(xid_);
        ASSERT_TRUE(run_loop_until([this] { return watch_->focused(); }, 5s)) << "the window never had the focus";
        changes_.clear();
    }
    void TearDown() override {
        if (other_) {
            XUngrabKeyboard(other_, CurrentTime);
            if (away_) XDestroyWindow(other_, away_);
            XCloseDisplay(other_);
        }
        watch_.reset();
        if (window_) gtk_widget_destroy(window_);
        run_loop_for(50ms);
    }

    // Gives the input focus to `window`, once the GTK window is viewable.
    void focus(Window window) {
        run_loop_until(
            [this] {
                XWindowAttributes a{};
                return XGetWindowAttributes(other_, xid_, &a) && a.map_state == IsViewable;
            },
            5s);
        XSetInputFocus(other_, window, RevertToParent, CurrentTime);
        XSync(other_, False);
    }
    void grab_keyboard() {
        ASSERT_EQ(XGrabKeyboard(other_, DefaultRootWindow(other_), True, GrabModeAsync, GrabModeAsync, CurrentTime),
                  GrabSuccess);
        XSync(other_, False);
    }
    void ungrab_keyboard() {
        XUngrabKeyboard(other_, CurrentTime);
        XSync(other_, False);
    }

    Display* other_ = nullptr;
    GtkWidget* window_ = nullptr;
    Window xid_ = 0;
    Window away_ = 0;
    std::unique_ptr<penwick::platform::FocusWatch> watch_;
    std::vector<bool> changes_;
};

TEST_F(X11Focus, AKeyboardGrabAndItsEndAreNoFocusChange) {
    grab_keyboard();
    run_loop_for(300ms);
    ungrab_keyboard();
    run_loop_for(300ms);
    EXPECT_TRUE(changes_.empty());
    EXPECT_TRUE(watch_->focused());
}

TEST_F(X11Focus, AHotkeyPressedAndReleasedIsNoFocusChange) {
    // A passive grab on the root, activated by the key's press and ended by
    // its release: what every press of this program's hotkey does.
    KeyCode key = XKeysymToKeycode(other_, XK_F12);
    XGrabKey(other_, key, AnyModifier, DefaultRootWindow(other_), True, GrabModeAsync, GrabModeAsync);
    XSync(other_, False);
    XTestFakeKeyEvent(other_, key, True, CurrentTime);
    XSync(other_, False);
    run_loop_for(300ms);
    XTestFakeKeyEvent(other_, key, False, CurrentTime);
    XSync(other_, False);
    run_loop_for(300ms);
    XUngrabKey(other_, key, AnyModifier, DefaultRootWindow(other_));
    XSync(other_, False);
    EXPECT_TRUE(changes_.empty());
    EXPECT_TRUE(watch_->focused());
}

TEST_F(X11Focus, TheFocusMovingAwayAndBackIsReportedWithAndWithoutAGrab) {
    focus(away_);
    ASSERT_TRUE(run_loop_until([this] { return !changes_.empty(); }, 5s));
    focus(xid_);
    ASSERT_TRUE(run_loop_until([this] { return changes_.size() == 2; }, 5s));

    // Moved while a grab is active: GDK says nothing of it, the watch does,
    // and the grab's end adds nothing.
    grab_keyboard();
    focus(away_);
    ASSERT_TRUE(run_loop_until([this] { return changes_.size() == 3; }, 5s));
    ungrab_keyboard();
    run_loop_for(300ms);
    EXPECT_EQ(changes_, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(watch_->focused());
}

TEST(X11FocusEvents, OnlyTheToplevelsOwnFocusMovesCount) {
    struct Case {
        bool focus_in;
        int mode;
        int detail;
        std::optional<bool> after;
    };
    const Case cases[] = {
        {true, NotifyNormal, NotifyNonlinear, true},
        {false, NotifyNormal, NotifyAncestor, false},
        {false, NotifyWhileGrabbed, NotifyNonlinearVirtual, false},
        {true, NotifyWhileGrabbed, NotifyVirtual, true},
        {false, NotifyGrab, NotifyAncestor, std::nullopt},
        {true, NotifyUngrab, NotifyAncestor, std::nullopt},
        {false, 4 /* XINotifyPassiveGrab */, NotifyAncestor, std::nullopt},
        {true, 5 /* XINotifyPassiveUngrab */, NotifyAncestor, std::nullopt},
        {false, NotifyNormal, NotifyInferior, std::nullopt},
        {true, NotifyNormal, NotifyPointer, std::nullopt},
        {true, NotifyNormal, NotifyPointerRoot, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(penwick::platform::x11::focus_after_event(c.focus_in, c.mode, c.detail), c.after)
            << "in " << c.focus_in << " mode " << c.mode << " detail " << c.detail;
}

}  // namespace
