// The focused window on X11: its top-level's WM_CLASS, _NET_WM_PID and id,
// and whether its client owns PRIMARY. Two windows belong to the same client when their resource ids
// agree outside the server's resource id mask.
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/linux/x11/backend.hpp"

namespace penwick::platform::x11 {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

struct Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::uint32_t resource_mask = 0;
    xcb_atom_t primary = XCB_ATOM_PRIMARY;
    xcb_atom_t wm_pid = XCB_NONE;
    xcb_atom_t active_window = XCB_NONE;
};

// Guards the connection below.
std::mutex connection_mutex;

// One connection for the life of the process, opened on first use; reopened
// when the server dropped it.
Result<Connection*> connection() {
    static Connection shared;
    if (shared.connection && !xcb_connection_has_error(shared.connection)) return &shared;
    if (shared.connection) xcb_disconnect(shared.connection);
    int screen_number = 0;
    shared.connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(shared.connection)) {
        xcb_disconnect(shared.connection);
        shared.connection = nullptr;
        return fail("Cannot open the X display to find the focused window");
    }
    const xcb_setup_t* setup = xcb_get_setup(shared.connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    shared.root = screens.data->root;
    shared.resource_mask = setup->resource_id_mask;
    const auto intern = [&](std::string_view name) -> xcb_atom_t {
        auto atom = reply(xcb_intern_atom_reply(
            shared.connection,
            xcb_intern_atom(shared.connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        return atom ? atom->atom : XCB_NONE;
    };
    shared.wm_pid = intern("_NET_WM_PID");
    shared.active_window = intern("_NET_ACTIVE_WINDOW");
    return &shared;
}

// WM_CLASS is two NUL-terminated strings: the instance, then the class.
bool read_class(xcb_connection_t* c, xcb_window_t window, FocusedWindow& out) {
    auto property = reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!property || property->type == XCB_NONE) return false;
    const char* data = static_cast<const char*>(xcb_get_property_value(property.get()));
    const int length = xcb_get_property_value_length(property.get());
    const std::string all(data, static_cast<std::size_t>(length));
    const std::size_t split = all.find('\0');
    out.instance = all.substr(0, split);
    if (split != std::string::npos) {
        std::string rest = all.substr(split + 1);
        if (const std::size_t end = rest.find('\0'); end != std::string::npos) rest.resize(end);
        out.window_class = rest;
    }
    return true;
}

// _NET_WM_PID: the process of the window's client, as the client says.
int read_pid(xcb_connection_t* c, xcb_atom_t wm_pid, xcb_window_t window) {
    if (wm_pid == XCB_NONE) return 0;
    auto property =
        reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, wm_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4) return 0;
    const auto pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    return pid <= 0x7fffffff ? static_cast<int>(pid) : 0;
}

std::string window_id(xcb_window_t window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", window);
    return text;
}

}  // namespace

Result<FocusedWindow> focused_window() {
    std::lock_guard lock(connection_mutex);
    auto opened = connection();
    if (!opened) return fail(opened.error());
    Connection& x = **opened;
    xcb_connection_t* c = x.connection;

    auto focus_cookie = xcb_get_input_focus(c);
    auto owner_cookie = xcb_get_selection_owner(c, x.primary);
    auto focus = reply(xcb_get_input_focus_reply(c, focus_cookie, nullptr));
    auto owner = reply(xcb_get_selection_owner_reply(c, owner_cookie, nullptr));
    if (!focus) return fail("Cannot ask the X server for the focused window");

    FocusedWindow found;
    xcb_window_t window = focus->focus;
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == x.root) return found;

    const std::uint32_t client_bits = ~x.resource_mask;
    if (owner && owner->owner != XCB_NONE) found.owns_primary = (owner->owner & client_bits) == (window & client_bits);

    // The focus may sit on a child of the top-level window: climb to the
    // first window that names its class.
    for (int depth = 0; depth < 16 && window != XCB_NONE && window != x.root; ++depth) {
        if (read_class(c, window, found)) {
            found.process_id = read_pid(c, x.wm_pid, window);
            found.id = window_id(window);
            break;
        }
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) break;
        window = tree->parent;
    }
    return found;
}

Result<void> activate_window(const std::string& id) {
    char* end = nullptr;
    const unsigned long window = std::strtoul(id.c_str(), &end, 16);
    if (id.empty() || !end || *end != '\0' || window == 0 || window > 0xffffffffUL)
        return fail("Not a window: \"" + id + "\"");
    std::lock_guard lock(connection_mutex);
    auto opened = connection();
    if (!opened) return fail(opened.error());
    Connection& x = **opened;
    if (x.active_window == XCB_NONE) return fail("The window manager offers no activation");
    // EWMH's request, as a pager makes it: the user chose this window, so
    // focus-stealing prevention has nothing to hold back.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = x.active_window;
    message.data.data32[0] = 2;  // source: a pager
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.connection, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    if (xcb_flush(x.connection) <= 0) return fail("Cannot ask the window manager to activate the window");
    return {};
}

}  // namespace penwick::platform::x11
