#include <string>

#include <X11/Xlib.h>

#include "platform/linux/x11/backend.hpp"
#include "platform/linux/x11/error_trap.hpp"

namespace penwick::platform::x11 {

Result<PointerPosition> pointer_position() {
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        return fail(std::string("XQueryPointer failed: cannot open the X display \"") + (name ? name : "") + "\"");
    }
    track_errors(display);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    const Bool same_screen =
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    untrack_errors(display);
    XCloseDisplay(display);
    if (!same_screen) return fail("XQueryPointer failed: the pointer is on another screen");
    return PointerPosition{root_x, root_y};
}

}  // namespace penwick::platform::x11
