#include "platform/linux/wayland/session_bus.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/threads.hpp"

namespace penwick::platform::wayland {

struct SessionBus::Thread {
    GMainLoop* loop = nullptr;
    std::thread thread;
    std::thread::id id;
};

namespace {

struct Invocation {
    const std::function<void()>* work = nullptr;
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
};

gboolean invoke(gpointer data) {
    auto* invocation = static_cast<Invocation*>(data);
    (*invocation->work)();
    std::lock_guard lock(invocation->mutex);
    invocation->done = true;
    invocation->done_changed.notify_all();
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::shared_ptr<SessionBus>> SessionBus::open() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        std::string why = error ? error->message : "no session bus";
        g_clear_error(&error);
        return fail("cannot find the session bus: " + why);
    }
    std::shared_ptr<SessionBus> bus(new SessionBus());
    bus->connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!bus->connection_) {
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        return fail("cannot connect to the session bus: " + why);
    }
    // The process lives on when the bus goes away; calls then fail.
    g_dbus_connection_set_exit_on_close(bus->connection_, FALSE);
    bus->context_ = g_main_context_new();
    bus->thread_ = std::make_unique<Thread>();
    bus->thread_->loop = g_main_loop_new(bus->context_, FALSE);
    std::promise<std::thread::id> started;
    auto id = started.get_future();
    try {
        bus->thread_->thread = start_thread([context = bus->context_, loop = bus->thread_->loop, &started] {
            g_main_context_push_thread_default(context);
            started.set_value(std::this_thread::get_id());
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
    } catch (const std::system_error& failure) {
        return fail(std::string("cannot start the session bus thread: ") + failure.what());
    }
    bus->thread_->id = id.get();
    return bus;
}

SessionBus::~SessionBus() {
    if (thread_ && thread_->thread.joinable()) {
        g_main_loop_quit(thread_->loop);
        thread_->thread.join();
    }
    if (thread_ && thread_->loop) g_main_loop_unref(thread_->loop);
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    if (context_) g_main_context_unref(context_);
}

std::string SessionBus::unique_name() const {
    const char* name = g_dbus_connection_get_unique_name(connection_);
    return name ? name : "";
}

bool SessionBus::on_thread() const { return thread_ && std::this_thread::get_id() == thread_->id; }

void SessionBus::run(const std::function<void()>& work) {
    if (on_thread()) {
        work();
        return;
    }
    Invocation invocation;
    invocation.work = &work;
    g_main_context_invoke(context_, invoke, &invocation);
    std::unique_lock lock(invocation.mutex);
    invocation.done_changed.wait(lock, [&] { return invocation.done; });
}

}  // namespace penwick::platform::wayland
