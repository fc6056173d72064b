#pragma once
// Which display backend serves this session, chosen once, at the first call
// that concerns the display server, from the environment: X11 wherever
// DISPLAY names a display (in a Wayland session too, through Xwayland, as
// before); none in a Wayland session without one, which no backend serves
// yet. display_backend.cpp sends each such call of platform/ (clipboard,
// hotkeys, key input, pointer, focused window, the window system's answers)
// to the chosen backend; without one, each fails with the reason, or answers
// "unknown" where its interface has that answer.
#include <string>

namespace penwick::platform {

enum class DisplayBackend { X11, None };

struct DisplaySession {
    DisplayBackend backend = DisplayBackend::X11;
    std::string why_none;  // with DisplayBackend::None: why no backend serves
};

// The choice for these values of DISPLAY and WAYLAND_DISPLAY (null: unset).
DisplaySession choose_display_backend(const char* display, const char* wayland_display);

// The choice for this process's environment, made at the first call.
const DisplaySession& display_session();

}  // namespace penwick::platform
