#pragma once
// Which display backend serves this session, chosen once, at the first call
// that concerns the display server, from the environment:
//
// - Wayland wherever WAYLAND_DISPLAY names a compositor that answers: a
//   Wayland session's own facilities (its portal, its clipboard and input
//   protocols, its layer shell) serve it, also when Xwayland sets DISPLAY
//   beside it, since X11 there reaches Xwayland's programs only. GDK is
//   told to use Wayland as well, so the host and the platform never work on
//   two different display servers.
// - X11 where GDK_BACKEND asks for x11 first (the user asks for the X11
//   road through Xwayland), where only DISPLAY is set, or where the
//   compositor WAYLAND_DISPLAY names does not answer but DISPLAY is set.
// - With neither, X11: its own failures name the missing DISPLAY.
// - None when WAYLAND_DISPLAY names a compositor that does not answer and
//   no DISPLAY is set; each call then fails with the reason.
//
// display_backend.cpp sends each call of platform/ that concerns the display
// server (clipboard, hotkeys, key input, pointer, focused window, the window
// system's answers) to the chosen backend; without one, each fails with the
// reason, or answers "unknown" where its interface has that answer.
#include <string>

namespace penwick::platform {

enum class DisplayBackend { X11, Wayland, None };

struct DisplaySession {
    DisplayBackend backend = DisplayBackend::X11;
    std::string why_none;  // with DisplayBackend::None: why no backend serves
};

// What the choice reads of the environment (null: unset).
struct SessionEnvironment {
    const char* display = nullptr;          // DISPLAY
    const char* wayland_display = nullptr;  // WAYLAND_DISPLAY
    const char* gdk_backend = nullptr;      // GDK_BACKEND
};

// The choice for this environment; `compositor_answers` tells whether the
// compositor WAYLAND_DISPLAY names can be reached (asked only when it matters).
DisplaySession choose_display_backend(const SessionEnvironment& environment, bool (*compositor_answers)());

// The choice for this process's environment, made at the first call.
const DisplaySession& display_session();

}  // namespace penwick::platform
