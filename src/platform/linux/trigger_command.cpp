#include "platform/trigger_command.hpp"

#include <gio/gio.h>

#include <cstdlib>

#include "platform/linux/trigger_bus_names.hpp"
#include "platform/process.hpp"

namespace penwick::platform {

namespace {

// How long the instance may take to take the press.
constexpr int PRESS_TIMEOUT_MS = 5000;

const char* activation_token() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

Result<void> send_trigger_press() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string why = error ? error->message : "no session bus";
        g_clear_error(&error);
        return fail("Penwick cannot be reached: there is no session bus (" + why + ")");
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    if (const char* token = activation_token())
        g_variant_builder_add(&options, "{sv}", TRIGGER_TOKEN_OPTION, g_variant_new_string(token));
    GVariant* reply = g_dbus_connection_call_sync(bus, TRIGGER_BUS_NAME, TRIGGER_OBJECT_PATH, TRIGGER_INTERFACE,
                                                  TRIGGER_METHOD, g_variant_new("(a{sv})", &options), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, PRESS_TIMEOUT_MS, nullptr, &error);
    g_object_unref(bus);
    if (reply) {
        g_variant_unref(reply);
        return {};
    }
    const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    std::string why = error ? error->message : "no answer";
    g_clear_error(&error);
    if (absent) return fail("Penwick is not running");
    return fail("Penwick did not take the press: " + why);
}

std::string shell_word(std::string_view text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._+-") == std::string_view::npos;
    if (plain) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string trigger_command_line() {
    auto executable = running_executable();
    const std::string program = executable ? executable->string() : std::string("penwick");
    return shell_word(program) + " " + std::string(TRIGGER_ARGUMENT);
}

}  // namespace penwick::platform
