#include "platform/linux/wayland/portal_shortcuts.hpp"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <utility>

namespace penwick::platform::wayland {

namespace {

constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* SHORTCUT_ID = "show-panel";
constexpr const char* SHORTCUT_DESCRIPTION = "Show the Penwick panel with the selected text";
// A method call that the portal answers at once (the answer itself comes
// later, as the request's Response).
constexpr int CALL_TIMEOUT_MS = 10000;
// How long a session takes to start: no dialog is involved.
constexpr std::chrono::milliseconds SESSION_WAIT{10000};

std::string error_text(GError* error) { return error ? error->message : "no answer"; }

// The trigger description of our shortcut in a list of shortcuts (a(sa{sv})),
// or none when the list does not hold it.
std::optional<std::string> our_trigger(GVariant* shortcuts) {
    if (!shortcuts) return std::nullopt;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    std::optional<std::string> found;
    while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
        if (g_strcmp0(id, SHORTCUT_ID) != 0 || found) continue;
        const gchar* trigger = nullptr;
        found = g_variant_lookup(properties, "trigger_description", "&s", &trigger) && trigger ? trigger : "";
    }
    return found;
}

// One request of the portal: its Response, waited for or handed on late.
struct Pending {
    std::mutex mutex;
    std::condition_variable answered_changed;
    bool answered = false;
    bool abandoned = false;  // the caller stopped waiting: the answer goes to `late`
    guint32 code = 2;
    GVariant* results = nullptr;
    std::function<void(guint32 code, GVariant* results)> late;
    guint subscription = 0;
    GDBusConnection* connection = nullptr;

    ~Pending() {
        if (results) g_variant_unref(results);
    }
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
    auto pending = *static_cast<std::shared_ptr<Pending>*>(data);
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    g_dbus_connection_signal_unsubscribe(pending->connection, std::exchange(pending->subscription, 0));
    std::function<void(guint32, GVariant*)> late;
    {
        std::lock_guard lock(pending->mutex);
        pending->answered = true;
        pending->code = code;
        pending->results = results;
        if (pending->abandoned) late = pending->late;
    }
    pending->answered_changed.notify_all();
    if (late) late(code, results);
}

void forget_pending(gpointer data) { delete static_cast<std::shared_ptr<Pending>*>(data); }

std::string response_failure(guint32 code) {
    return code == 1 ? "the desktop's shortcut dialog was cancelled" : "the desktop's shortcut portal refused it";
}

}  // namespace

struct PortalShortcuts::Shared {
    std::shared_ptr<SessionBus> bus;
    ShortcutActivated activated;
    mutable std::mutex mutex;
    std::string session;  // the session's object path; empty when none
    std::string trigger;
    std::atomic<unsigned> next_token{0};
    guint activated_subscription = 0;
    guint deactivated_subscription = 0;
    guint changed_subscription = 0;

    std::string token() { return "penwick" + std::to_string(next_token.fetch_add(1) + 1); }

    // The object path of the request that `token` names.
    std::string request_path(const std::string& token) const {
        std::string sender = bus->unique_name();
        if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
        for (char& c : sender)
            if (c == '.') c = '_';
        return std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
    }

    // Calls `method` (whose options hold `token` as handle_token) and waits
    // for its Response at most `wait`. Without an answer by then the request
    // stays pending and its answer goes to `late`.
    Result<std::shared_ptr<Pending>> request(const char* method, GVariant* parameters, const std::string& token,
                                             std::chrono::milliseconds wait,
                                             std::function<void(guint32, GVariant*)> late) {
        auto pending = std::make_shared<Pending>();
        pending->connection = bus->connection();
        pending->late = std::move(late);
        const std::string path = request_path(token);
        // Subscribed before the call: the answer may come before the call returns.
        bus->run([&] {
            pending->subscription = g_dbus_connection_signal_subscribe(
                bus->connection(), PORTAL_NAME, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, on_response, new std::shared_ptr<Pending>(pending), forget_pending);
        });
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus->connection(), PORTAL_NAME, PORTAL_PATH, SHORTCUTS_INTERFACE,
                                                      method, parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                                      CALL_TIMEOUT_MS, nullptr, &error);
        if (!reply) {
            std::string why = error_text(error);
            g_clear_error(&error);
            bus->run([&] {
                if (pending->subscription)
                    g_dbus_connection_signal_unsubscribe(bus->connection(), std::exchange(pending->subscription, 0));
            });
            return fail(why);
        }
        g_variant_unref(reply);
        std::unique_lock lock(pending->mutex);
        if (!pending->answered_changed.wait_for(lock, wait, [&] { return pending->answered; }))
            pending->abandoned = true;
        return pending;
    }

    void close_session(const std::string& path) {
        if (path.empty()) return;
        GVariant* reply = g_dbus_connection_call_sync(bus->connection(), PORTAL_NAME, path.c_str(),
                                                      "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }

    Result<std::string> create_session() {
        const std::string token = this->token();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
        auto pending = request("CreateSession", g_variant_new("(a{sv})", &options), token, SESSION_WAIT, {});
        if (!pending) return fail("the desktop's shortcut portal did not start a session: " + pending.error());
        std::lock_guard lock((*pending)->mutex);
        if (!(*pending)->answered) return fail("the desktop's shortcut portal did not start a session in time");
        if ((*pending)->code != 0) return fail(response_failure((*pending)->code));
        // A text, although the portal's documentation says an object path.
        const gchar* handle = nullptr;
        if (!g_variant_lookup((*pending)->results, "session_handle", "&s", &handle) &&
            !g_variant_lookup((*pending)->results, "session_handle", "&o", &handle))
            return fail("the desktop's shortcut portal started a session without a handle");
        return std::string(handle);
    }
};

namespace {

void on_activation(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                   GVariant* parameters, gpointer data) {
    auto* shared = static_cast<PortalShortcuts::Shared*>(data);
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    guint64 timestamp = 0;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
    std::optional<std::string> token;
    const gchar* value = nullptr;
    if (g_variant_lookup(options, "activation_token", "&s", &value) && value && *value) token = value;
    g_variant_unref(options);
    {
        std::lock_guard lock(shared->mutex);
        if (shared->session != session || g_strcmp0(id, SHORTCUT_ID) != 0) return;
    }
    if (shared->activated) shared->activated(g_strcmp0(signal, "Activated") == 0, std::move(token));
}

void on_shortcuts_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* shared = static_cast<PortalShortcuts::Shared*>(data);
    const gchar* session = nullptr;
    GVariant* shortcuts = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
    auto trigger = our_trigger(shortcuts);
    g_variant_unref(shortcuts);
    std::lock_guard lock(shared->mutex);
    if (shared->session == session && trigger) shared->trigger = *trigger;
}

}  // namespace

bool PortalShortcuts::offered(SessionBus& bus) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus.connection(), PORTAL_NAME, PORTAL_PATH, "org.freedesktop.DBus.Properties",
                                    "Get", g_variant_new("(ss)", SHORTCUTS_INTERFACE, "version"), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

PortalShortcuts::PortalShortcuts(std::shared_ptr<SessionBus> bus, ShortcutActivated activated)
    : shared_(std::make_shared<Shared>()) {
    shared_->bus = std::move(bus);
    shared_->activated = std::move(activated);
    Shared* shared = shared_.get();
    shared_->bus->run([shared] {
        GDBusConnection* connection = shared->bus->connection();
        shared->activated_subscription =
            g_dbus_connection_signal_subscribe(connection, PORTAL_NAME, SHORTCUTS_INTERFACE, "Activated", PORTAL_PATH,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_activation, shared, nullptr);
        shared->deactivated_subscription =
            g_dbus_connection_signal_subscribe(connection, PORTAL_NAME, SHORTCUTS_INTERFACE, "Deactivated", PORTAL_PATH,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_activation, shared, nullptr);
        shared->changed_subscription = g_dbus_connection_signal_subscribe(
            connection, PORTAL_NAME, SHORTCUTS_INTERFACE, "ShortcutsChanged", PORTAL_PATH, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_shortcuts_changed, shared, nullptr);
    });
}

PortalShortcuts::~PortalShortcuts() {
    unbind();
    Shared* shared = shared_.get();
    shared_->bus->run([shared] {
        GDBusConnection* connection = shared->bus->connection();
        for (guint id :
             {shared->activated_subscription, shared->deactivated_subscription, shared->changed_subscription})
            if (id) g_dbus_connection_signal_unsubscribe(connection, id);
    });
}

Result<PortalShortcuts::Bound> PortalShortcuts::bind(const std::string& preferred_trigger,
                                                     std::chrono::milliseconds wait, LateAnswer late) {
    unbind();
    auto session = shared_->create_session();
    if (!session) return fail(session.error());
    {
        std::lock_guard lock(shared_->mutex);
        shared_->session = *session;
        shared_->trigger.clear();
    }

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(SHORTCUT_DESCRIPTION));
    if (!preferred_trigger.empty())
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(preferred_trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", SHORTCUT_ID, &properties);
    const std::string token = shared_->token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

    // The answer as a trigger or a failure, for now or for later.
    std::weak_ptr<Shared> weak = shared_;
    const std::string bound_session = *session;
    auto settle = [weak, bound_session](guint32 code, GVariant* results) -> Result<std::string> {
        if (code != 0) return fail(response_failure(code));
        GVariant* list = results ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
        auto trigger = our_trigger(list);
        if (list) g_variant_unref(list);
        if (!trigger) return fail("the desktop bound no key to it");
        if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            if (shared->session == bound_session) shared->trigger = *trigger;
        }
        return *trigger;
    };
    auto pending = shared_->request("BindShortcuts",
                                    g_variant_new("(oa(sa{sv})sa{sv})", session->c_str(), &shortcuts, "", &options),
                                    token, wait, [settle, late](guint32 code, GVariant* results) {
                                        if (late) late(settle(code, results));
                                    });
    if (!pending) {
        unbind();
        return fail("the desktop's shortcut portal refused to bind it: " + pending.error());
    }
    Result<std::string> trigger = fail("");
    {
        std::lock_guard lock((*pending)->mutex);
        if (!(*pending)->answered) return Bound{false, {}};
        trigger = settle((*pending)->code, (*pending)->results);
    }
    if (!trigger) {
        unbind();
        return fail(trigger.error());
    }
    return Bound{true, *trigger};
}

void PortalShortcuts::unbind() {
    std::string session;
    {
        std::lock_guard lock(shared_->mutex);
        session = std::exchange(shared_->session, std::string());
        shared_->trigger.clear();
    }
    shared_->close_session(session);
}

std::string PortalShortcuts::trigger() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->trigger;
}

}  // namespace penwick::platform::wayland
