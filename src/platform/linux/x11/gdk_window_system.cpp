#include "platform/linux/x11/gdk_window_system.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/linux/x11/backend.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is the XEmbed tray icon there is.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace penwick::platform::x11 {

std::optional<bool> focus_after_event(bool focus_in, int mode, int detail) {
    // The toplevel itself gains or loses the focus only with these details;
    // Inferior is a move to or from one of its children, the others concern
    // the pointer's or the root's focus.
    switch (detail) {
        case NotifyAncestor:
        case NotifyVirtual:
        case NotifyNonlinear:
        case NotifyNonlinearVirtual:
            break;
        default:
            return std::nullopt;
    }
    // XInput 2 adds XINotifyPassiveGrab and XINotifyPassiveUngrab (a passive
    // grab such as a hotkey's, activated and released); the core events give
    // those as NotifyGrab and NotifyUngrab.
    if (mode == XINotifyNormal || mode == XINotifyWhileGrabbed) return focus_in;
    return std::nullopt;
}

namespace {

// The toplevel's own focus events, read through a GDK event filter of all
// windows, which sees them in whichever form GDK selected them (core or
// XInput 2). A focus move made while a grab is active counts when X reports
// it, although GDK then says nothing.
class X11FocusWatch final : public FocusWatch {
public:
    X11FocusWatch(Window window, int xinput_opcode, std::function<void(bool)> changed)
        : window_(window), xinput_opcode_(xinput_opcode), changed_(std::move(changed)) {
        gdk_window_add_filter(nullptr, &X11FocusWatch::filter, this);
    }
    ~X11FocusWatch() override { gdk_window_remove_filter(nullptr, &X11FocusWatch::filter, this); }
    X11FocusWatch(const X11FocusWatch&) = delete;
    X11FocusWatch& operator=(const X11FocusWatch&) = delete;

    bool focused() const override { return focused_; }

private:
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* watch = static_cast<X11FocusWatch*>(data);
        auto* xevent = static_cast<XEvent*>(native);
        if (xevent->type == FocusIn || xevent->type == FocusOut) {
            const XFocusChangeEvent& focus = xevent->xfocus;
            if (focus.window == watch->window_) watch->take(focus.type == FocusIn, focus.mode, focus.detail);
        } else if (xevent->type == GenericEvent && xevent->xcookie.extension == watch->xinput_opcode_ &&
                   xevent->xcookie.data &&  // GDK has read the cookie's data before the filters run
                   (xevent->xcookie.evtype == XI_FocusIn || xevent->xcookie.evtype == XI_FocusOut)) {
            const auto* focus = static_cast<const XIFocusInEvent*>(xevent->xcookie.data);
            if (focus->event == watch->window_) watch->take(focus->evtype == XI_FocusIn, focus->mode, focus->detail);
        }
        return GDK_FILTER_CONTINUE;
    }
    void take(bool focus_in, int mode, int detail) {
        auto focused = focus_after_event(focus_in, mode, detail);
        if (!focused || *focused == focused_) return;
        focused_ = *focused;
        changed_(focused_);
    }

    Window window_;
    int xinput_opcode_;
    std::function<void(bool)> changed_;
    bool focused_ = false;
};

// MapNotify reaches a foreign-parented window's own filter.
class X11MapWatch final : public MapWatch {
public:
    explicit X11MapWatch(GdkWindow* window) : window_(GDK_WINDOW(g_object_ref(window))) {
        gdk_window_add_filter(window_, &X11MapWatch::filter, this);
    }
    ~X11MapWatch() override {
        gdk_window_remove_filter(window_, &X11MapWatch::filter, this);
        g_object_unref(window_);
    }
    X11MapWatch(const X11MapWatch&) = delete;
    X11MapWatch& operator=(const X11MapWatch&) = delete;

    bool mapped() const override { return mapped_; }

private:
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11MapWatch*>(data);
        const auto* event = static_cast<XEvent*>(native);
        if (event->type == MapNotify && event->xmap.window == GDK_WINDOW_XID(self->window_)) self->mapped_ = true;
        return GDK_FILTER_CONTINUE;
    }

    GdkWindow* window_;
    bool mapped_ = false;
};

}  // namespace

std::optional<ListedMonitors> listed_monitors(GdkDisplay* display, double scale) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(xdisplay, &event_base, &error_base) || !XRRQueryVersion(xdisplay, &major, &minor))
        return std::nullopt;
    if (major < 1 || (major == 1 && minor < 5)) return std::nullopt;

    int count = 0;
    gdk_x11_display_error_trap_push(display);
    XRRMonitorInfo* infos = XRRGetMonitors(xdisplay, DefaultRootWindow(xdisplay), True, &count);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!infos) return std::nullopt;

    ListedMonitors out;
    std::optional<std::size_t> primary;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = infos[i];
        if (info.width <= 0 || info.height <= 0) continue;
        MonitorArea area;
        gdk_x11_display_error_trap_push(display);
        if (char* name = XGetAtomName(xdisplay, info.name)) {
            area.name = name;
            XFree(name);
        }
        gdk_x11_display_error_trap_pop_ignored(display);
        area.x = info.x;
        area.y = info.y;
        area.width = static_cast<std::uint32_t>(info.width);
        area.height = static_cast<std::uint32_t>(info.height);
        area.scale_factor = scale;
        if (info.primary && !primary) primary = out.monitors.size();
        out.monitors.push_back(std::move(area));
    }
    XRRFreeMonitors(infos);
    if (out.monitors.empty()) return std::nullopt;
    out.primary = primary.value_or(0);
    return out;
}

std::unique_ptr<FocusWatch> watch_focus(GtkWidget* toplevel, std::function<void(bool)> changed) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (!window || !GDK_IS_X11_WINDOW(window)) return nullptr;
    int opcode = -1, event_base = 0, error_base = 0;
    if (!XQueryExtension(GDK_WINDOW_XDISPLAY(window), "XInputExtension", &opcode, &event_base, &error_base))
        opcode = -1;
    return std::make_unique<X11FocusWatch>(GDK_WINDOW_XID(window), opcode, std::move(changed));
}

std::uint32_t server_time(GdkWindow* window) {
    // A round trip: GDK changes a property of the window and reads the time
    // of the server's notice. GDK's toplevels listen for property changes.
    if (!window || !GDK_IS_X11_WINDOW(window) || gdk_window_get_window_type(window) != GDK_WINDOW_TOPLEVEL) return 0;
    return gdk_x11_get_server_time(window);
}

void move_to_current_desktop(GdkWindow* window) {
    // Sends _NET_WM_DESKTOP with _NET_CURRENT_DESKTOP where the manager
    // keeps desktops; nothing for a window on all of them.
    if (window && GDK_IS_X11_WINDOW(window)) gdk_x11_window_move_to_current_desktop(window);
}

bool reports_frame_extents(GdkScreen* screen) {
    return screen && GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"));
}

std::optional<FrameExtents> frame_extents(GdkWindow* window) {
    if (!window || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
    GdkDisplay* display = gdk_window_get_display(window);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window),
                                          gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"), 0, 4,
                                          False, XA_CARDINAL, &type, &format, &count, &after, &data);
    const bool trapped = gdk_x11_display_error_trap_pop(display) != 0;
    std::optional<FrameExtents> out;
    if (status == Success && !trapped && type == XA_CARDINAL && format == 32 && count == 4 && data) {
        // Format 32 arrives as longs, whatever their width.
        const auto* values = reinterpret_cast<const long*>(data);
        out = FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                           static_cast<int>(values[3])};
    }
    if (data) XFree(data);
    return out;
}

bool system_tray_present(GdkScreen* screen) {
    GdkDisplay* display = gdk_screen_get_display(screen);
    if (!GDK_IS_X11_DISPLAY(display)) return false;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
}

void set_status_icon_class(GtkStatusIcon* icon, const char* name) {
    const guint32 window = gtk_status_icon_get_x11_window_id(icon);
    GdkDisplay* display = gdk_display_get_default();
    if (!name || window == 0 || !GDK_IS_X11_DISPLAY(display)) return;
    std::string text = name;
    XClassHint hint{text.data(), text.data()};
    XSetClassHint(GDK_DISPLAY_XDISPLAY(display), window, &hint);
}

GdkWindow* status_icon_window(GtkStatusIcon* icon) {
    GdkDisplay* display = gdk_display_get_default();
    if (!icon || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    const guint32 window = gtk_status_icon_get_x11_window_id(icon);
    return window ? gdk_x11_window_lookup_for_display(display, window) : nullptr;
}

std::unique_ptr<MapWatch> watch_mapped(GdkWindow* window) {
    if (!window || !GDK_IS_X11_WINDOW(window)) return nullptr;
    return std::make_unique<X11MapWatch>(window);
}

}  // namespace penwick::platform::x11

G_GNUC_END_IGNORE_DEPRECATIONS
