#pragma once
// Whether a top-level window holds the keyboard focus, read from its own X
// focus events.
//
// GDK reports a keyboard grab as a loss of focus: while some client grabs
// the keyboard (this program's hotkey grab is active from each press of the
// hotkey to its release; another program may grab it for a menu), the
// focused window gets FocusOut with a grab mode and, when the grab ends,
// FocusIn with an ungrab mode, although the input focus never moved. A panel
// that closes when it loses the focus closed at a second press of its
// hotkey. The watch follows only the focus's own moves: the grab's events
// change nothing, and a move made while a grab is active counts when X
// reports it.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

namespace penwick::host {

// What one X focus event (core or XInput 2; both use the same numbers for
// the modes they share) says of the window's focus: focused, not focused, or
// nothing (a grab's start or end, a move between the window and its own
// children, the pointer's focus).
std::optional<bool> focus_after_event(bool focus_in, int mode, int detail);

class X11FocusWatch {
public:
    using Changed = std::function<void(bool focused)>;

    // Watches the realized `toplevel`; calls `changed` on the loop thread
    // each time its focus changes. Null when the display is not X11.
    static std::unique_ptr<X11FocusWatch> start(GtkWidget* toplevel, Changed changed);
    ~X11FocusWatch();
    X11FocusWatch(const X11FocusWatch&) = delete;
    X11FocusWatch& operator=(const X11FocusWatch&) = delete;

    bool focused() const { return focused_; }

private:
    X11FocusWatch(unsigned long window, int xinput_opcode, Changed changed)
        : window_(window), xinput_opcode_(xinput_opcode), changed_(std::move(changed)) {}
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer data);
    void take(bool focus_in, int mode, int detail);

    unsigned long window_;
    int xinput_opcode_;
    Changed changed_;
    bool focused_ = false;
};

}  // namespace penwick::host
