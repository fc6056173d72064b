#include "platform/linux/wayland/connection.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ext-data-control-v1-client.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace penwick::platform::wayland {

namespace {

template <class T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

void Connection::on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                           std::uint32_t version) {
    auto& globals = static_cast<Connection*>(data)->globals_;
    const std::string_view which(interface);
    if (which == wl_seat_interface.name && !globals.seat) {
        globals.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 2);
    } else if (which == ext_data_control_manager_v1_interface.name && !globals.ext_data_control) {
        globals.ext_data_control =
            bind<ext_data_control_manager_v1>(registry, name, &ext_data_control_manager_v1_interface, version, 1);
    } else if (which == zwlr_data_control_manager_v1_interface.name && !globals.wlr_data_control) {
        globals.wlr_data_control_version = std::min<std::uint32_t>(version, 2);
        globals.wlr_data_control =
            bind<zwlr_data_control_manager_v1>(registry, name, &zwlr_data_control_manager_v1_interface, version, 2);
    } else if (which == zwp_virtual_keyboard_manager_v1_interface.name && !globals.virtual_keyboard) {
        globals.virtual_keyboard = bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, &zwp_virtual_keyboard_manager_v1_interface, version, 1);
    } else if (which == zwlr_foreign_toplevel_manager_v1_interface.name && !globals.foreign_toplevels) {
        globals.foreign_toplevels = bind<zwlr_foreign_toplevel_manager_v1>(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, version, 3);
    }
}

// A global that goes away (an output unplugged) concerns none of ours: the
// seat and the managers last as long as the compositor.
void Connection::on_global_remove(void*, wl_registry*, std::uint32_t) {}

Result<std::shared_ptr<Connection>> Connection::open() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::shared_ptr<Connection> connection(new Connection());
    connection->display_ = wl_display_connect(nullptr);
    if (!connection->display_)
        return fail(std::string("cannot connect to the Wayland compositor '") + (name ? name : "wayland-0") +
                    "': " + std::strerror(errno));
    static const wl_registry_listener listener = {&Connection::on_global, &Connection::on_global_remove};
    connection->registry_ = wl_display_get_registry(connection->display_);
    wl_registry_add_listener(connection->registry_, &listener, connection.get());
    // The globals, then what binding them sent (the seat's capabilities).
    if (wl_display_roundtrip(connection->display_) < 0 || wl_display_roundtrip(connection->display_) < 0)
        return fail(std::string("the Wayland compositor did not answer: ") + std::strerror(errno));
    if (auto started = connection->worker_.start(*connection); !started)
        return fail("cannot serve the Wayland connection: " + started.error());
    return connection;
}

Connection::~Connection() {
    worker_.stop();
    if (display_) wl_display_disconnect(display_);
}

void Connection::flush() {
    // A full socket (EAGAIN) is flushed again at the next round of the loop.
    (void)wl_display_flush(display_);
}

int Connection::descriptor() const { return wl_display_get_fd(display_); }

bool Connection::lost() const { return wl_display_get_error(display_) != 0; }

// Reads what the socket holds without waiting (the worker waits on the
// descriptor between rounds), handles it, and sends what the handlers asked.
void Connection::serve_events() {
    if (wl_display_prepare_read(display_) == 0) {
        if (wl_display_read_events(display_) < 0) return;
    }
    wl_display_dispatch_pending(display_);
    flush();
}

bool Connection::events_queued() {
    if (wl_display_prepare_read(display_) != 0) return true;
    wl_display_cancel_read(display_);
    flush();
    return false;
}

Result<std::shared_ptr<Connection>> shared_connection() {
    static std::once_flag once;
    static Result<std::shared_ptr<Connection>> connection = fail("");
    std::call_once(once, [] { connection = Connection::open(); });
    return connection;
}

}  // namespace penwick::platform::wayland
