#include "platform/linux/atspi/focus_follower.hpp"

#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads.hpp"

namespace penwick::platform::atspi {

namespace {

constexpr auto CONNECT_BOUND = std::chrono::seconds(3);
constexpr guint RECONNECT_SECONDS = 10;
constexpr int REGISTRY_TIMEOUT_MS = 3000;

// What the applications are asked to send.
constexpr const char* EVENTS[] = {"object:state-changed:focused"};

}  // namespace

// One focus change, kept while its sender's process is not yet known.
struct FocusEvent {
    ObjectRef object;
    bool gained = false;
};

// Shared by the follower and its thread; the thread alone touches the GLib
// parts, the lock guards what the capture reads.
struct FocusFollower::State {
    mutable std::mutex mutex;
    std::optional<FocusedObject> focused;
    std::shared_ptr<Bus> bus;
    std::string why_no_bus = "The accessibility bus is not connected yet";
    std::weak_ptr<State> weak_self;

    // The thread's own.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::map<std::string, int> process_of;  // by sender
    std::map<std::string, std::vector<FocusEvent>> waiting;
    std::vector<guint> subscriptions;
    bool retrying = false;
    int own_process = static_cast<int>(::getpid());
    std::thread thread;

    void run();
    void connect();
    void subscribe(GDBusConnection* connection);
    void focus_changed(const std::string& sender, FocusEvent event);
    void apply(const FocusEvent& event, int process);
    void process_known(const std::string& sender, int process);
};

namespace {

gboolean reconnect(gpointer data) {
    auto* state = static_cast<FocusFollower::State*>(data);
    {
        std::lock_guard lock(state->mutex);
        if (state->bus) return G_SOURCE_REMOVE;
    }
    state->connect();
    return G_SOURCE_CONTINUE;
}

void on_state_changed(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data) {
    if (!sender || !path || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) ||
        g_variant_n_children(parameters) < 2)
        return;
    GVariant* detail = g_variant_get_child_value(parameters, 0);
    GVariant* detail1 = g_variant_get_child_value(parameters, 1);
    const bool is_focus = g_variant_is_of_type(detail, G_VARIANT_TYPE_STRING) &&
                          std::string_view(g_variant_get_string(detail, nullptr)) == "focused";
    const bool gained = g_variant_is_of_type(detail1, G_VARIANT_TYPE_INT32) && g_variant_get_int32(detail1) != 0;
    g_variant_unref(detail);
    g_variant_unref(detail1);
    if (!is_focus) return;
    static_cast<FocusFollower::State*>(data)->focus_changed(sender, {ObjectRef{sender, path}, gained});
}

struct ProcessLookup {
    std::weak_ptr<FocusFollower::State> state;
    std::string sender;
};

void on_process_known(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ProcessLookup> lookup(static_cast<ProcessLookup*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    if (auto state = lookup->state.lock()) state->process_known(lookup->sender, static_cast<int>(pid));
}

// Older registries take the event alone; newer ones also a list of
// properties and an application (empty: every application).
void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::string> event(static_cast<std::string*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    const bool old_registry = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    if (!old_registry) return;
    g_dbus_connection_call(G_DBUS_CONNECTION(source), "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                           "org.a11y.atspi.Registry", "RegisterEvent", g_variant_new("(s)", event->c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, REGISTRY_TIMEOUT_MS, nullptr, nullptr, nullptr);
}

}  // namespace

void FocusFollower::State::run() {
    g_main_context_push_thread_default(context);
    connect();
    g_main_loop_run(loop);
    {
        std::lock_guard lock(mutex);
        if (bus) {
            for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus->connection(), id);
        }
        subscriptions.clear();
        bus.reset();
    }
    // Let the unsubscriptions' last callbacks run before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
}

void FocusFollower::State::connect() {
    auto opened = Bus::open(std::chrono::duration_cast<std::chrono::milliseconds>(CONNECT_BOUND));
    if (!opened) {
        {
            std::lock_guard lock(mutex);
            why_no_bus = opened.error();
        }
        if (!retrying) {
            retrying = true;
            GSource* retry = g_timeout_source_new_seconds(RECONNECT_SECONDS);
            g_source_set_callback(retry, reconnect, this, nullptr);
            g_source_attach(retry, context);
            g_source_unref(retry);
        }
        return;
    }
    subscribe((*opened)->connection());
    std::lock_guard lock(mutex);
    bus = std::move(*opened);
}

void FocusFollower::State::subscribe(GDBusConnection* connection) {
    subscriptions.push_back(
        g_dbus_connection_signal_subscribe(connection, nullptr, "org.a11y.atspi.Event.Object", "StateChanged", nullptr,
                                           "focused", G_DBUS_SIGNAL_FLAGS_NONE, on_state_changed, this, nullptr));
    for (const char* event : EVENTS) {
        g_dbus_connection_call(
            connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
            "RegisterEvent", g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, REGISTRY_TIMEOUT_MS, nullptr, on_registered, new std::string(event));
    }
}

void FocusFollower::State::focus_changed(const std::string& sender, FocusEvent event) {
    if (auto known = process_of.find(sender); known != process_of.end()) {
        apply(event, known->second);
        return;
    }
    auto& queue = waiting[sender];
    queue.push_back(std::move(event));
    if (queue.size() > 1) return;  // the lookup is under way
    std::shared_ptr<Bus> connected;
    {
        std::lock_guard lock(mutex);
        connected = bus;
    }
    if (!connected) return;
    // The bus daemon knows each connection's process; asked without waiting.
    g_dbus_connection_call(connected->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", sender.c_str()),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, REGISTRY_TIMEOUT_MS, nullptr,
                           on_process_known, new ProcessLookup{weak_self, sender});
}

void FocusFollower::State::process_known(const std::string& sender, int process) {
    // Unique names are never given out twice: the answer stays right. A
    // busy desktop's departed names are dropped now and then.
    if (process_of.size() > 4096) process_of.clear();
    process_of[sender] = process;
    auto queue = std::move(waiting[sender]);
    waiting.erase(sender);
    for (const auto& event : queue) apply(event, process);
}

// A loss is not followed: the hotkey's own key grab takes the focus from
// the window while the key is held (GTK tells its controls so), and gives it
// back as the capture starts. The control keeps its place until another
// gains the focus; whether it has the focus is asked at the press.
void FocusFollower::State::apply(const FocusEvent& event, int process) {
    if (process == own_process || !event.gained) return;  // this program's own panel
    std::lock_guard lock(mutex);
    focused = FocusedObject{event.object, process};
}

std::unique_ptr<FocusFollower> FocusFollower::start() {
    auto state = std::make_shared<State>();
    state->weak_self = state;
    state->context = g_main_context_new();
    state->loop = g_main_loop_new(state->context, FALSE);
    state->thread = platform::start_thread([state = state.get()] { state->run(); });
    return std::unique_ptr<FocusFollower>(new FocusFollower(std::move(state)));
}

FocusFollower::~FocusFollower() {
    g_main_context_invoke(
        state_->context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        state_->loop);
    if (state_->thread.joinable()) state_->thread.join();
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
}

std::optional<FocusedObject> FocusFollower::focused() const {
    std::lock_guard lock(state_->mutex);
    return state_->focused;
}

Result<std::shared_ptr<Bus>> FocusFollower::bus() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->bus) return fail(state_->why_no_bus);
    return state_->bus;
}

}  // namespace penwick::platform::atspi
