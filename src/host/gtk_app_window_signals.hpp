#pragma once
// How a window of the GTK host hears GTK and WebKit: close requests,
// destruction, page loads, the page's posted messages, navigations (refused
// outside the embedded assets) and the end of the page's process. Each
// signal calls the matching GtkAppWindow callback on the event loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace penwick::host {

class GtkAppWindow;

// The messages the page posts through window.__PENWICK__.post.
void connect_script_messages(GtkAppWindow* window, WebKitUserContentManager* content);
// The signals of the window's widget and web view.
void connect_window_signals(GtkAppWindow* window, GtkWidget* widget, WebKitWebView* view);
// GTK's focus signals, where the window system's own focus events cannot be
// read (platform/gdk_window_system.hpp tells why they are read where they
// can: GDK counts a keyboard grab as a loss of focus).
void connect_focus_signals(GtkAppWindow* window, GtkWidget* widget);

}  // namespace penwick::host
