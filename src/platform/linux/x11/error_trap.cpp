#include "platform/linux/x11/error_trap.hpp"

#include <map>
#include <mutex>

namespace penwick::platform::x11 {

namespace {

struct Tracked {
    unsigned long count = 0;
    std::string last;
    bool survives_loss = false;
    bool lost = false;
};

std::mutex& trap_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<Display*, Tracked>& tracked() {
    static std::map<Display*, Tracked> displays;
    return displays;
}
XErrorHandler previous_handler = nullptr;
XIOErrorHandler previous_io_handler = nullptr;

int handle_error(Display* display, XErrorEvent* error) {
    {
        std::lock_guard lock(trap_mutex());
        auto it = tracked().find(display);
        if (it != tracked().end()) {
            // XGetErrorText would call back into Xlib under our lock; the
            // codes are enough to tell what went wrong.
            ++it->second.count;
            it->second.last = "X error " + std::to_string(error->error_code) + " (request " +
                              std::to_string(error->request_code) + "." + std::to_string(error->minor_code) + ")";
            return 0;
        }
    }
    return previous_handler ? previous_handler(display, error) : 0;
}

int handle_io_error(Display* display) {
    {
        std::lock_guard lock(trap_mutex());
        auto it = tracked().find(display);
        if (it != tracked().end() && it->second.survives_loss) {
            it->second.lost = true;
            return 0;  // on to the connection's exit handler, which returns
        }
    }
    return previous_io_handler ? previous_io_handler(display) : 0;
}

void keep_running(Display*, void*) {}

}  // namespace

void track_errors(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] { previous_handler = XSetErrorHandler(handle_error); });
    std::lock_guard lock(trap_mutex());
    tracked()[display] = {};
}

void untrack_errors(Display* display) {
    std::lock_guard lock(trap_mutex());
    tracked().erase(display);
}

unsigned long error_count(Display* display) {
    std::lock_guard lock(trap_mutex());
    auto it = tracked().find(display);
    return it == tracked().end() ? 0 : it->second.count;
}

std::string last_error(Display* display) {
    std::lock_guard lock(trap_mutex());
    auto it = tracked().find(display);
    return it == tracked().end() ? std::string() : it->second.last;
}

void track_loss(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] { previous_io_handler = XSetIOErrorHandler(handle_io_error); });
    XSetIOErrorExitHandler(display, keep_running, nullptr);
    std::lock_guard lock(trap_mutex());
    tracked()[display].survives_loss = true;
}

bool connection_lost(Display* display) {
    std::lock_guard lock(trap_mutex());
    auto it = tracked().find(display);
    return it != tracked().end() && it->second.lost;
}

}  // namespace penwick::platform::x11
