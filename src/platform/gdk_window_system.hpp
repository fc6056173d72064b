#pragma once
// What the GTK host asks of the window system beneath GDK, where GDK 3 does
// not answer itself or answers wrongly. The backend of the build's OS
// answers (linux/: the session's display backend, X11); on a display of
// another kind, or without a backend, each answers "unknown" (none, null,
// false) and the host falls back on GDK. A build without the GTK host
// (Windows) has no answers here.
//
// Everything here runs on GTK's loop thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/monitors.hpp"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkScreen GdkScreen;
typedef struct _GdkWindow GdkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkStatusIcon GtkStatusIcon;

namespace penwick::platform {

// --- monitors ---------------------------------------------------------------

struct ListedMonitors {
    std::vector<MonitorArea> monitors;  // never empty
    std::size_t primary = 0;            // the flagged primary monitor, else the first
};

// The monitors as the window system lists them. GDK 3 leaves out every
// monitor without an output of its own, such as the halves of a screen
// split with `xrandr --setmonitor`, so a window placed by GDK's list would
// not be centred on such a monitor. Each area's scale is `scale`. None when
// the system cannot list them here (the caller then asks GDK).
std::optional<ListedMonitors> listed_monitors(GdkDisplay* display, double scale);

// --- keyboard focus ---------------------------------------------------------

// Whether a top-level window holds the keyboard focus, from the window's own
// focus events.
//
// GDK reports a keyboard grab as a loss of focus: while some client grabs
// the keyboard (this program's hotkey grab is active from each press of the
// hotkey to its release; another program may grab it for a menu), the
// focused window is told so, and again when the grab ends, although the
// input focus never moved. A panel that closes when it loses the focus
// closed at a second press of its hotkey. The watch follows only the
// focus's own moves.
class FocusWatch {
public:
    virtual ~FocusWatch() = default;
    virtual bool focused() const = 0;
};

// Watches the realized `toplevel`; calls `changed` each time its focus
// changes. Null when the display's focus events cannot be read here (the
// caller then listens to GTK's focus signals).
std::unique_ptr<FocusWatch> watch_focus(GtkWidget* toplevel, std::function<void(bool focused)> changed);

// --- the window manager -----------------------------------------------------

// The window system's clock now (X: the server's time, the clock of its
// input events), read through `window`; 0 when it cannot be read here.
std::uint32_t server_time(GdkWindow* window);

// Asks the window manager to move `window` to the desktop (workspace) the
// user is on, where the manager keeps several: a window manager that does
// not switch desktops for an application's activation request (openbox,
// metacity) would otherwise leave it where it was, unseen.
void move_to_current_desktop(GdkWindow* window);

// The frame the window manager puts around a window, in the window system's
// pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

// Whether the window manager of `screen` reports the frames it puts around
// windows (_NET_FRAME_EXTENTS); i3 does not.
bool reports_frame_extents(GdkScreen* screen);

// The frame the window manager last reported for `window`
// (_NET_FRAME_EXTENTS); none when it has reported none (or cannot here).
std::optional<FrameExtents> frame_extents(GdkWindow* window);

// --- the system tray's icon ------------------------------------------------

// Whether a system tray that docks icons (the XEmbed kind) runs on `screen`.
bool system_tray_present(GdkScreen* screen);

// Gives the status icon's own window the class name `name`, the way the
// tray and tools that look for the icon read it, without re-creating the
// window (as renaming the icon through GTK would).
void set_status_icon_class(GtkStatusIcon* icon, const char* name);

// The status icon's own window, docked in the tray; null when it has none.
GdkWindow* status_icon_window(GtkStatusIcon* icon);

// Whether a window, one parented by another client (a docked icon) among
// them, has been mapped since the watch began.
class MapWatch {
public:
    virtual ~MapWatch() = default;
    virtual bool mapped() const = 0;
};
// Null when the window's map events cannot be read here.
std::unique_ptr<MapWatch> watch_mapped(GdkWindow* window);

}  // namespace penwick::platform
