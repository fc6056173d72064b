#pragma once
// Which client an X resource (a window) belongs to.
#include <X11/Xlib.h>

namespace penwick::platform::x11 {

// The part of `resource` that names its client.
unsigned long client_bits(Display* display, unsigned long resource);

}  // namespace penwick::platform::x11
