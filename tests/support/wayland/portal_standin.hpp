// A stand-in for a desktop's global-shortcuts portal backend
// (org.freedesktop.impl.portal.GlobalShortcuts, as its documentation says it),
// served in the test's process on a bus connection of its own, for the real
// xdg-desktop-portal to use: the program under test talks to the real
// portal, which talks to this. Its "dialog" is scripted (accept, cancel, or
// answer late), it records what it was asked, and the test makes it
// activate the shortcut as a key press would. The gtest suites and the
// portal_standin program of the shell tests both use it.
#pragma once

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/wayland/session_bus.hpp"
#include "support/wayland/child_process.hpp"

namespace penwick::testing {

inline constexpr const char* STANDIN_NAME = "org.freedesktop.impl.portal.desktop.penwicktest";
inline constexpr const char* STANDIN_DESKTOP = "penwicktest";

class PortalStandin {
public:
    enum class Answer { Accept, Cancel, Late };

    // Owns the backend's name on the test's session bus; error() says what
    // went wrong where it could not.
    PortalStandin() {
        auto bus = platform::wayland::SessionBus::open();
        if (!bus) {
            error_ = bus.error();
            return;
        }
        bus_ = *bus;
        bus_->run([this] {
            GError* error = nullptr;
            node_ = g_dbus_node_info_new_for_xml(INTROSPECTION, &error);
            if (!node_) {
                error_ = std::string("the stand-in's interface: ") + (error ? error->message : "");
                g_clear_error(&error);
                return;
            }
            objects_.push_back(g_dbus_connection_register_object(
                bus_->connection(), "/org/freedesktop/portal/desktop",
                g_dbus_node_info_lookup_interface(node_, "org.freedesktop.impl.portal.GlobalShortcuts"), &VTABLE, this,
                nullptr, nullptr));
            g_bus_own_name_on_connection(bus_->connection(), STANDIN_NAME, G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired,
                                         nullptr, this, nullptr);
        });
        if (!error_.empty()) return;
        if (!wait_until([this] {
                std::lock_guard lock(mutex_);
                return owned_;
            }))
            error_ = std::string("the stand-in did not get the name ") + STANDIN_NAME;
    }
    ~PortalStandin() {
        if (!bus_) return;
        bus_->run([this] {
            for (guint id : objects_) g_dbus_connection_unregister_object(bus_->connection(), id);
            if (node_) g_dbus_node_info_unref(node_);
        });
    }

    // Empty while all is well.
    const std::string& error() const { return error_; }

    // Called on the bus thread with each line the log gets.
    void on_record(std::function<void(const std::string&)> record) {
        std::lock_guard lock(mutex_);
        on_record_ = std::move(record);
    }

    // Starts the real portal, with only this backend in its folder of
    // backends, and waits until it is on the bus (else error() says so).
    Child start_portal(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "penwicktest.portal")
            << "[portal]\nDBusName=" << STANDIN_NAME
            << "\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=" << STANDIN_DESKTOP << "\n";
        Child portal = Child::start(
            {"/usr/libexec/xdg-desktop-portal", "--replace"},
            {"XDG_DESKTOP_PORTAL_DIR=" + folder.string(), std::string("XDG_CURRENT_DESKTOP=") + STANDIN_DESKTOP});
        if (!wait_until([this] { return name_has_owner("org.freedesktop.portal.Desktop"); }))
            error_ = "xdg-desktop-portal did not come on the bus";
        return portal;
    }

    void answer_with(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }

    // Emits the shortcut's activation and deactivation in the last session,
    // with an activation token.
    void press(const std::string& token) {
        std::string session;
        {
            std::lock_guard lock(mutex_);
            session = last_session_;
        }
        bus_->run([&] {
            for (const char* signal : {"Activated", "Deactivated"}) {
                GVariantBuilder options;
                g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(token.c_str()));
                g_dbus_connection_emit_signal(
                    bus_->connection(), nullptr, "/org/freedesktop/portal/desktop",
                    "org.freedesktop.impl.portal.GlobalShortcuts", signal,
                    g_variant_new("(osta{sv})", session.c_str(), "show-panel", guint64(1000), &options), nullptr);
            }
        });
    }

    // What it was asked, one line each: "bind SESSION ID PREFERRED", "close SESSION".
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    bool logged(const std::string& line) {
        std::lock_guard lock(mutex_);
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }
    std::string last_session() {
        std::lock_guard lock(mutex_);
        return last_session_;
    }

    // Whether `done` came true within `limit`.
    template <class F>
    static bool wait_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    static constexpr const char* INTROSPECTION =
        "<node>"
        "<interface name='org.freedesktop.impl.portal.GlobalShortcuts'>"
        "<method name='CreateSession'><arg type='o' direction='in'/><arg type='o' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='u' direction='out'/><arg type='a{sv}' direction='out'/></method>"
        "<method name='BindShortcuts'><arg type='o' direction='in'/><arg type='o' direction='in'/>"
        "<arg type='a(sa{sv})' direction='in'/><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='u' direction='out'/><arg type='a{sv}' direction='out'/></method>"
        "<method name='ListShortcuts'><arg type='o' direction='in'/><arg type='o' direction='in'/>"
        "<arg type='u' direction='out'/><arg type='a{sv}' direction='out'/></method>"
        "<signal name='Activated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/></signal>"
        "<signal name='Deactivated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/></signal>"
        "<signal name='ShortcutsChanged'><arg type='o'/><arg type='a(sa{sv})'/></signal>"
        "<property name='version' type='u' access='read'/>"
        "</interface>"
        "<interface name='org.freedesktop.impl.portal.Session'>"
        "<method name='Close'/><signal name='Closed'/>"
        "<property name='version' type='u' access='read'/>"
        "</interface>"
        "</node>";

    // Under mutex_.
    void record(std::string line) {
        if (on_record_) on_record_(line);
        log_.push_back(std::move(line));
    }

    static void on_acquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<PortalStandin*>(data);
        std::lock_guard lock(self->mutex_);
        self->owned_ = true;
    }

    bool name_has_owner(const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus_->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

    // The shortcuts of a BindShortcuts (a(sa{sv})): each id and its preferred trigger.
    static std::vector<std::pair<std::string, std::string>> asked_for(GVariant* shortcuts) {
        std::vector<std::pair<std::string, std::string>> asked;
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
            const gchar* preferred = "";
            g_variant_lookup(properties, "preferred_trigger", "&s", &preferred);
            asked.emplace_back(id, preferred);
        }
        return asked;
    }

    // The answer to a BindShortcuts: every shortcut bound, described.
    static GVariant* bound(GVariant* shortcuts) {
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(sa{sv})"));
        for (const auto& [id, preferred] : asked_for(shortcuts)) {
            GVariantBuilder described;
            g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string("stand-in"));
            g_variant_builder_add(&described, "{sv}", "trigger_description",
                                  g_variant_new_string(("Press " + preferred).c_str()));
            g_variant_builder_add(&out, "(sa{sv})", id.c_str(), &described);
        }
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&out));
        return g_variant_new("(u@a{sv})", 0u, g_variant_builder_end(&results));
    }

    static GVariant* empty_answer(guint32 code) {
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        return g_variant_new("(u@a{sv})", code, g_variant_builder_end(&results));
    }

    struct Late {
        GDBusMethodInvocation* invocation;
        GVariant* answer;
    };
    static gboolean answer_late(gpointer data) {
        auto* late = static_cast<Late*>(data);
        g_dbus_method_invocation_return_value(late->invocation, late->answer);
        delete late;
        return G_SOURCE_REMOVE;
    }

    static void on_method(GDBusConnection* connection, const gchar*, const gchar* path, const gchar* interface,
                          const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<PortalStandin*>(data);
        if (g_strcmp0(interface, "org.freedesktop.impl.portal.Session") == 0) {
            {
                std::lock_guard lock(self->mutex_);
                self->record(std::string("close ") + path);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const gchar* session = nullptr;
        if (g_strcmp0(method, "CreateSession") == 0) {
            g_variant_get_child(parameters, 1, "&o", &session);
            self->objects_.push_back(g_dbus_connection_register_object(
                connection, session,
                g_dbus_node_info_lookup_interface(self->node_, "org.freedesktop.impl.portal.Session"), &VTABLE, self,
                nullptr, nullptr));
            {
                std::lock_guard lock(self->mutex_);
                self->last_session_ = session;
                self->record(std::string("create ") + session);
            }
            g_dbus_method_invocation_return_value(invocation, empty_answer(0));
            return;
        }
        if (g_strcmp0(method, "BindShortcuts") == 0) {
            GVariant* shortcuts = nullptr;
            g_variant_get(parameters, "(&o&o@a(sa{sv})&s@a{sv})", nullptr, &session, &shortcuts, nullptr, nullptr);
            Answer answer;
            {
                std::lock_guard lock(self->mutex_);
                answer = self->answer_;
                for (const auto& [id, preferred] : asked_for(shortcuts))
                    self->record(std::string("bind ") + session + " " + id + " " + preferred);
            }
            GVariant* reply = answer == Answer::Cancel ? empty_answer(1) : bound(shortcuts);
            g_variant_unref(shortcuts);
            if (answer == Answer::Late) {
                GSource* timer = g_timeout_source_new(1500);
                g_source_set_callback(timer, answer_late, new Late{invocation, g_variant_ref_sink(reply)}, nullptr);
                g_source_attach(timer, g_main_context_get_thread_default());
                g_source_unref(timer);
                return;
            }
            g_dbus_method_invocation_return_value(invocation, reply);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, empty_answer(0));
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                                     gpointer) {
        return g_variant_new_uint32(1);
    }

    static constexpr GDBusInterfaceVTable VTABLE = {on_method, on_get_property, nullptr, {}};

    std::shared_ptr<platform::wayland::SessionBus> bus_;
    GDBusNodeInfo* node_ = nullptr;
    std::vector<guint> objects_;
    std::mutex mutex_;
    bool owned_ = false;
    Answer answer_ = Answer::Accept;
    std::string last_session_;
    std::vector<std::string> log_;
    std::function<void(const std::string&)> on_record_;
    std::string error_;
};

}  // namespace penwick::testing
