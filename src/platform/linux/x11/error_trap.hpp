#pragma once
// X protocol errors on our own Display connections.
//
// Xlib's default error handler prints the error and ends the process, and an
// error (a requestor window that vanished mid-transfer, say) is routine for a
// clipboard owner. Connections registered here have their errors counted
// instead; errors of every other connection go on to the handler that was
// installed before (the toolkit's, or Xlib's default).
#include <string>

#include <X11/Xlib.h>

namespace penwick::platform::x11 {

void track_errors(Display* display);
void untrack_errors(Display* display);

// Errors seen on `display` since it was registered, and the last one's text.
unsigned long error_count(Display* display);
std::string last_error(Display* display);

// The loss of a connection registered here (the server gone, the client
// killed) goes to Xlib's I/O error handler, which ends the process (the
// toolkit's handler does so for the toolkit's own connection). A connection
// also registered with track_loss is only marked lost instead, and Xlib's
// calls on it return at once from then on. Xlib then keeps the connection
// locked to the thread that met the loss: only that thread may still call
// Xlib on it, to close it.
void track_loss(Display* display);
bool connection_lost(Display* display);

}  // namespace penwick::platform::x11
