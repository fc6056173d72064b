#include "host/x11_focus.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

namespace penwick::host {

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

std::unique_ptr<X11FocusWatch> X11FocusWatch::start(GtkWidget* toplevel, Changed changed) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (!window || !GDK_IS_X11_WINDOW(window)) return nullptr;
    int opcode = -1, event_base = 0, error_base = 0;
    if (!XQueryExtension(GDK_WINDOW_XDISPLAY(window), "XInputExtension", &opcode, &event_base, &error_base))
        opcode = -1;
    std::unique_ptr<X11FocusWatch> watch(new X11FocusWatch(GDK_WINDOW_XID(window), opcode, std::move(changed)));
    // A filter of all windows sees the focus events in whichever form GDK
    // selected them, core or XInput 2.
    gdk_window_add_filter(nullptr, &X11FocusWatch::filter, watch.get());
    return watch;
}

X11FocusWatch::~X11FocusWatch() { gdk_window_remove_filter(nullptr, &X11FocusWatch::filter, this); }

GdkFilterReturn X11FocusWatch::filter(GdkXEvent* native, GdkEvent*, gpointer data) {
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

void X11FocusWatch::take(bool focus_in, int mode, int detail) {
    auto focused = focus_after_event(focus_in, mode, detail);
    if (!focused || *focused == focused_) return;
    focused_ = *focused;
    changed_(focused_);
}

}  // namespace penwick::host
