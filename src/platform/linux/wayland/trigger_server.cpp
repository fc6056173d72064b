#include "platform/linux/wayland/trigger_server.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>

#include "platform/linux/trigger_bus_names.hpp"

namespace penwick::platform::wayland {

struct TriggerServer::State {
    std::shared_ptr<SessionBus> bus;
    TriggerPressed pressed;
    GDBusNodeInfo* node = nullptr;
    guint object = 0;
    guint name = 0;
};

namespace {

constexpr const char* INTROSPECTION =
    "<node><interface name='app.penwick.main.Trigger'>"
    "<method name='Press'><arg type='a{sv}' name='options' direction='in'/></method>"
    "</interface></node>";

// Whether `sender` runs as this process's user. The session bus admits only
// its own user's programs; this says so for the press itself.
bool same_user(GDBusConnection* connection, const gchar* sender) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
        g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    guint32 uid = 0;
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
    return uid == ::getuid();
}

void on_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<TriggerServer::State*>(data);
    if (g_strcmp0(method, TRIGGER_METHOD) != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                              method);
        return;
    }
    if (!same_user(connection, sender)) {
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                                      "only the same user's programs may press the hotkey");
        return;
    }
    std::optional<std::string> token;
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const gchar* value = nullptr;
    if (g_variant_lookup(options, TRIGGER_TOKEN_OPTION, "&s", &value) && value && *value) token = value;
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (state->pressed) state->pressed(std::move(token));
}

void on_name_lost(GDBusConnection*, const gchar* name, gpointer) {
    std::fprintf(stderr,
                 "[hotkey] the trigger command's name %s is held by another program (another Penwick?): the "
                 "command reaches that one\n",
                 name);
}

const GDBusInterfaceVTable VTABLE = {on_method, nullptr, nullptr, {}};

}  // namespace

Result<std::unique_ptr<TriggerServer>> TriggerServer::publish(std::shared_ptr<SessionBus> bus, TriggerPressed pressed) {
    auto state = std::make_shared<State>();
    state->bus = bus;
    state->pressed = std::move(pressed);
    std::string failure;
    bus->run([&] {
        GError* error = nullptr;
        state->node = g_dbus_node_info_new_for_xml(INTROSPECTION, &error);
        if (state->node)
            state->object =
                g_dbus_connection_register_object(bus->connection(), TRIGGER_OBJECT_PATH, state->node->interfaces[0],
                                                  &VTABLE, state.get(), nullptr, &error);
        if (!state->object) {
            failure = error ? error->message : "cannot export the trigger's object";
            g_clear_error(&error);
            return;
        }
        state->name = g_bus_own_name_on_connection(bus->connection(), TRIGGER_BUS_NAME, G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   nullptr, on_name_lost, nullptr, nullptr);
    });
    if (!failure.empty()) return fail("cannot offer the trigger command: " + failure);
    return std::unique_ptr<TriggerServer>(new TriggerServer(std::move(state)));
}

TriggerServer::~TriggerServer() {
    auto state = state_;
    state->bus->run([state] {
        if (state->name) g_bus_unown_name(state->name);
        if (state->object) g_dbus_connection_unregister_object(state->bus->connection(), state->object);
        if (state->node) g_dbus_node_info_unref(state->node);
    });
}

}  // namespace penwick::platform::wayland
