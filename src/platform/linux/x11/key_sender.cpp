#include "platform/linux/x11/key_sender.hpp"

#include <array>
#include <set>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/x11/backend.hpp"
#include "platform/linux/x11/error_trap.hpp"

namespace penwick::platform::x11 {

namespace {

constexpr std::array<KeySym, 7> KEYSYMS = {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_space, XK_Tab, XK_c, XK_v};
constexpr std::array<const char*, 7> KEYSYM_NAMES = {"Control_L", "Alt_L", "Shift_L", "space", "Tab", "c", "v"};

}  // namespace

struct X11KeySender::Impl {
    Display* display = nullptr;
    std::array<KeyCode, KEYSYMS.size()> codes{};
    std::set<KeyCode> held;

    ~Impl() {
        if (!display) return;
        // Every key pressed and not released goes up again, so a failed
        // sequence never leaves Ctrl down.
        for (KeyCode code : held) XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        untrack_errors(display);
        XCloseDisplay(display);
    }

    bool inject(KeyCode code, bool press) {
        if (!XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime)) return false;
        if (press)
            held.insert(code);
        else
            held.erase(code);
        return true;
    }
};

X11KeySender::X11KeySender(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11KeySender::~X11KeySender() = default;

Result<std::unique_ptr<X11KeySender>> X11KeySender::open() {
    XInitThreads();
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display) {
        const char* name = XDisplayName(nullptr);
        return fail(std::string("Cannot open the X display \"") + (name ? name : "") + "\" for key input");
    }
    track_errors(impl->display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(impl->display, &event_base, &error_base, &major, &minor))
        return fail("The X server has no XTEST extension for key input");
    for (std::size_t i = 0; i < KEYSYMS.size(); ++i) {
        impl->codes[i] = XKeysymToKeycode(impl->display, KEYSYMS[i]);
        if (impl->codes[i] == 0) return fail(std::string("The keyboard map has no key for ") + KEYSYM_NAMES[i]);
    }
    return std::unique_ptr<X11KeySender>(new X11KeySender(std::move(impl)));
}

Result<void> X11KeySender::send(Key key, KeyAction action) {
    Impl& impl = *impl_;
    const KeyCode code = impl.codes[static_cast<std::size_t>(key)];
    const unsigned long errors_before = error_count(impl.display);
    bool accepted = true;
    switch (action) {
        case KeyAction::Press:
            accepted = impl.inject(code, true);
            break;
        case KeyAction::Release:
            accepted = impl.inject(code, false);
            break;
        case KeyAction::Click:
            // Both events leave in one flush, so nothing can come between them.
            accepted = impl.inject(code, true) && impl.inject(code, false);
            break;
    }
    // The round trip makes the server process the events now and report any error.
    XSync(impl.display, False);
    if (!accepted || error_count(impl.display) != errors_before) {
        std::string why = accepted ? ": " + last_error(impl.display) : std::string();
        return fail("The X server did not accept the key events for " + std::string(to_string(key)) + why);
    }
    return {};
}

Result<std::unique_ptr<KeySender>> open_key_sender() {
    auto sender = X11KeySender::open();
    if (!sender) return fail(sender.error());
    return std::unique_ptr<KeySender>(std::move(*sender));
}

}  // namespace penwick::platform::x11
