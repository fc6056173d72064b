#pragma once
// What the GTK host asks of the window system beneath GDK, where GDK 3 does
// not answer itself or answers wrongly. The backend of the build's OS
// answers (linux/: the session's display backend, X11 or Wayland); where
// the backend has no answer of its own (GDK answers right there), or
// without a backend, each answers "unknown" (none, null, false) and the
// host falls back on GDK. A build without the GTK host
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

// --- the display server ------------------------------------------------------

// The GDK backend for the session's display server ("x11", "wayland"), for
// gdk_set_allowed_backends before GTK starts, so that GDK works on the
// display server the platform's backend serves; null lets GDK choose.
const char* gdk_backend_for_session();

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

// --- the panel: above every window, and focused when shown -------------------

// A point of the desktop's layout, logical pixels.
struct LayoutPoint {
    int x = 0;
    int y = 0;
    bool operator==(const LayoutPoint&) const = default;
};

// Where a window stays above all others only as a surface of its own kind
// (Wayland's layer shell: an ordinary window there cannot ask to stay on
// top, nor be placed), makes the unrealized `toplevel` such an overlay:
// above every window, full-screen ones too, taking the keyboard when shown
// and giving it up when the user turns to another window. False where a
// window is kept on top the ordinary way (X11), or where the compositor has
// no layer shell that lets a surface give up the keyboard (the window then
// stays an ordinary one, placed by the compositor).
bool make_overlay(GtkWidget* toplevel);

// Places an overlay: centred on the output the compositor chooses for it
// (the one the user works on), or with its top-left corner at `position`
// of the monitor that holds that point.
void place_overlay(GtkWidget* toplevel, std::optional<LayoutPoint> position);

// Where a shown overlay's top-left corner stands; none while it is hidden.
std::optional<LayoutPoint> overlay_position(GtkWidget* toplevel);

// Brings `toplevel` forward with the keyboard focus where the window system
// wants a token for that (Wayland's xdg-activation: the one the latest press
// of the hotkey brought, else one of GTK's own). False where it has no such
// step: the caller presents the window itself.
bool present_with_token(GtkWidget* toplevel);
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

// Whether this display can have icons of the XEmbed kind at all (X11's
// system tray); where it cannot (Wayland), the tray is a StatusNotifier
// host's alone.
bool status_icons_supported();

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
