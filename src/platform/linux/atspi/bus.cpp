#include "platform/linux/atspi/bus.hpp"

#include <unistd.h>
#include <algorithm>

#include <cstdlib>
#include <optional>

namespace penwick::platform::atspi {

namespace {

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorRelease>;

// Milliseconds left until `deadline`, at least 1 (GIO takes 0 as "no time
// limit" and -1 as its default of 25 s); none when it has passed.
std::optional<int> milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    return static_cast<int>(std::min<long long>(left, 60'000));
}

std::string why(const Error& error) { return error && error->message ? error->message : "no reason given"; }

// Where the accessibility bus is: AT_SPI_BUS_ADDRESS when set, else the
// launcher's answer on the session bus (starting it when the session can).
Result<std::string> bus_address(Clock::time_point deadline) {
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return std::string(address);
    // Without a session bus GIO would start one of its own (autolaunch):
    // a session that has none has no accessibility bus either.
    const char* session_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    const bool session_known =
        (session_address && *session_address) ||
        (runtime_dir && *runtime_dir && ::access((std::string(runtime_dir) + "/bus").c_str(), F_OK) == 0);
    if (!session_known) return fail("No session bus: DBUS_SESSION_BUS_ADDRESS is not set");
    GError* raw = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    Error error(raw);
    if (!session) return fail("No session bus: " + why(error));
    const auto left = milliseconds_left(deadline);
    if (!left) {
        g_object_unref(session);
        return fail("The accessibility bus did not answer in time");
    }
    raw = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, *left, nullptr, &raw);
    error.reset(raw);
    g_object_unref(session);
    if (!reply) return fail("No accessibility bus: " + why(error));
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string answer = address ? address : "";
    g_variant_unref(reply);
    if (answer.empty()) return fail("No accessibility bus: the launcher gave no address");
    return answer;
}

}  // namespace

Result<std::shared_ptr<Bus>> Bus::open(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    auto address = bus_address(deadline);
    if (!address) return fail(address.error());
    GError* raw = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    Error error(raw);
    if (!connection) return fail("Cannot connect to the accessibility bus: " + why(error));
    // The session may end without us: the process goes on without answers.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::shared_ptr<Bus>(new Bus(connection));
}

Bus::~Bus() {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

Result<Variant> Bus::call(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
                          const char* reply_type, Clock::time_point deadline) const {
    const auto left = milliseconds_left(deadline);
    if (!left) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return fail("Timeout: the application did not answer in time");
    }
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, object.bus_name.c_str(), object.path.c_str(), interface,
                                                  method, arguments, G_VARIANT_TYPE(reply_type),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, *left, nullptr, &raw);
    Error error(raw);
    if (!reply) {
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            return fail("Timeout: the application did not answer in time");
        return fail(std::string(interface) + "." + method + " failed: " + why(error));
    }
    return Variant(reply);
}

int Bus::process_of(const std::string& bus_name, Clock::time_point deadline) const {
    const ObjectRef bus{"org.freedesktop.DBus", "/org/freedesktop/DBus"};
    auto reply = call(bus, "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()),
                      "(u)", deadline);
    if (!reply) return 0;
    guint32 pid = 0;
    g_variant_get(reply->get(), "(u)", &pid);
    return pid <= 0x7fffffff ? static_cast<int>(pid) : 0;
}

}  // namespace penwick::platform::atspi
