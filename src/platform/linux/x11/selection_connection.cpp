#include "platform/linux/x11/selection_connection.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/linux/x11/error_trap.hpp"

namespace penwick::platform::x11 {

bool SelectionAtoms::is_meta(Atom target) const {
    return target == targets || target == timestamp || target == multiple || target == save_targets ||
           target == delete_target || target == insert_selection || target == insert_property ||
           target == clipboard_manager;
}

Result<std::unique_ptr<SelectionConnection>> SelectionConnection::open(const char* display_name, const char* selection,
                                                                       std::chrono::milliseconds request_timeout) {
    XInitThreads();
    std::unique_ptr<SelectionConnection> connection(new SelectionConnection());
    connection->request_timeout_ = request_timeout;
    Display* display = XOpenDisplay(display_name);
    if (!display) {
        const char* name = XDisplayName(display_name);
        return fail(std::string("Cannot open the X display \"") + (name ? name : "") + "\" for the clipboard");
    }
    connection->display_ = display;
    track_errors(display);
    track_loss(display);

    const char* names[] = {selection,
                           "TARGETS",
                           "TIMESTAMP",
                           "MULTIPLE",
                           "INCR",
                           "ATOM_PAIR",
                           "UTF8_STRING",
                           "TEXT",
                           "text/plain;charset=utf-8",
                           "SAVE_TARGETS",
                           "DELETE",
                           "INSERT_SELECTION",
                           "INSERT_PROPERTY",
                           "_PENWICK_CLIPBOARD_DATA",
                           "_PENWICK_CLIPBOARD_TIME",
                           "CLIPBOARD_MANAGER",
                           "x-kde-passwordManagerHint"};
    Atom interned[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, interned);
    SelectionAtoms& atoms = connection->atoms_;
    atoms.selection = interned[0];
    atoms.targets = interned[1];
    atoms.timestamp = interned[2];
    atoms.multiple = interned[3];
    atoms.incr = interned[4];
    atoms.utf8 = interned[6];
    atoms.text = interned[7];
    atoms.text_plain_utf8 = interned[8];
    atoms.save_targets = interned[9];
    atoms.delete_target = interned[10];
    atoms.insert_selection = interned[11];
    atoms.insert_property = interned[12];
    atoms.time_probe = interned[14];
    atoms.clipboard_manager = interned[15];
    atoms.password_manager_hint = interned[16];
    for (int i = 0; i < 8; ++i) {
        const std::string name = "_PENWICK_CLIPBOARD_DATA_" + std::to_string(i);
        atoms.transfer_properties.push_back(XInternAtom(display, name.c_str(), False));
    }

    // An unmapped window that owns the selection and receives its data.
    connection->window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, connection->window_, PropertyChangeMask);

    int event_base = 0, error_base = 0;
    if (XFixesQueryExtension(display, &event_base, &error_base)) {
        connection->xfixes_selection_notify_ = event_base + XFixesSelectionNotify;
        XFixesSelectSelectionInput(display, connection->window_, atoms.selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }

    long max_request = XExtendedMaxRequestSize(display);
    if (max_request == 0) max_request = XMaxRequestSize(display);
    const std::size_t request_bytes = static_cast<std::size_t>(max_request) * 4;
    if (request_bytes > 1024) connection->chunk_bytes_ = std::min<std::size_t>(262144, (request_bytes - 100) / 4 * 4);
    XSync(display, False);
    return connection;
}

SelectionConnection::~SelectionConnection() { close(); }

void SelectionConnection::close() {
    if (!display_) return;
    lost_ = connection_lost(display_);
    if (!lost_) {
        if (window_ != None) XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    untrack_errors(display_);
    XCloseDisplay(display_);
    display_ = nullptr;
}

bool SelectionConnection::lost() const { return display_ ? connection_lost(display_) : lost_; }

void SelectionConnection::serve_queued() {
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        sink_->handle(event);
    }
}

bool SelectionConnection::wait_readable(Clock::time_point deadline) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left));
    return true;
}

bool SelectionConnection::wait_for(Clock::time_point deadline, const std::function<bool(const XEvent&)>& wanted,
                                   XEvent& out) {
    for (;;) {
        while (XPending(display_)) {
            XNextEvent(display_, &out);
            if (wanted(out)) return true;
            sink_->handle(out);
        }
        sink_->tick();
        if (!wait_readable(deadline)) return false;
    }
}

bool SelectionConnection::serve_until(Clock::time_point deadline, const std::function<bool()>& done) {
    for (;;) {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            sink_->handle(event);
            if (done()) return true;
        }
        sink_->tick();
        if (done()) return true;
        if (!wait_readable(deadline)) return false;
    }
}

Time SelectionConnection::server_time() {
    XChangeProperty(display_, window_, atoms_.time_probe, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XFlush(display_);
    XEvent event;
    const bool seen = wait_for(
        Clock::now() + request_timeout_,
        [this](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == atoms_.time_probe;
        },
        event);
    return seen ? event.xproperty.time : CurrentTime;
}

void SelectionConnection::put_property(Window target, Atom property, Atom type, int format, const std::uint8_t* data,
                                       std::size_t units) {
    static const unsigned char empty = 0;
    if (format == 32) {
        // Xlib takes 32-bit units as longs.
        std::vector<long> longs(units);
        for (std::size_t i = 0; i < units; ++i) {
            std::uint32_t value = 0;
            std::memcpy(&value, data + 4 * i, 4);
            longs[i] = static_cast<long>(value);
        }
        XChangeProperty(display_, target, property, type, 32, PropModeReplace,
                        units ? reinterpret_cast<const unsigned char*>(longs.data()) : &empty, static_cast<int>(units));
    } else {
        XChangeProperty(display_, target, property, type, format, PropModeReplace, units ? data : &empty,
                        static_cast<int>(units));
    }
}

std::optional<PropertyValue> SelectionConnection::read_property(Window source, Atom property, bool remove) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display_, source, property, 0, 0x1FFFFFFF, remove ? True : False, AnyPropertyType, &type,
                           &format, &count, &after, &raw) != Success)
        return std::nullopt;
    std::unique_ptr<unsigned char, int (*)(void*)> guard(raw, XFree);
    if (type == None) return std::nullopt;
    PropertyValue value{type, format, {}};
    if (format == 32) {
        value.data.resize(count * 4);
        const long* longs = reinterpret_cast<const long*>(raw);
        for (unsigned long i = 0; i < count; ++i) {
            const auto unit = static_cast<std::uint32_t>(longs[i]);
            std::memcpy(value.data.data() + 4 * i, &unit, 4);
        }
    } else if (format == 16) {
        value.data.resize(count * 2);
        const short* shorts = reinterpret_cast<const short*>(raw);
        for (unsigned long i = 0; i < count; ++i) std::memcpy(value.data.data() + 2 * i, &shorts[i], 2);
    } else {
        value.data.assign(raw, raw + count);
    }
    return value;
}

std::vector<Atom> SelectionConnection::atoms_of(const PropertyValue& value) {
    std::vector<Atom> atoms;
    if (value.format != 32) return atoms;
    for (std::size_t i = 0; i + 4 <= value.data.size(); i += 4) {
        std::uint32_t unit = 0;
        std::memcpy(&unit, value.data.data() + i, 4);
        atoms.push_back(unit);
    }
    return atoms;
}

std::string SelectionConnection::atom_name(Atom atom) {
    char* name = XGetAtomName(display_, atom);
    if (!name) return {};
    std::string copy(name);
    XFree(name);
    return copy;
}

Window SelectionConnection::focused_window() const {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == PointerRoot || focus == DefaultRootWindow(display_)) return None;
    return focus;
}

}  // namespace penwick::platform::x11
