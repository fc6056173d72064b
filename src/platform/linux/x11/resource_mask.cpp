// The server's resource id mask, which Xlib keeps in the Display: two
// resources belong to the same client when their ids agree outside it.
#include <X11/Xlibint.h>

#include "platform/linux/x11/resource_mask.hpp"

namespace penwick::platform::x11 {

unsigned long client_bits(Display* display, unsigned long resource) { return resource & ~display->resource_mask; }

}  // namespace penwick::platform::x11
