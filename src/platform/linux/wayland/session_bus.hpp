#pragma once
// The Wayland backend's connection to the session bus, apart from the
// one GIO shares with the rest of the process, with a thread of its own that
// runs its main context: the portal's signals and the calls of the trigger
// command are handled there, never on the event loop, so a press arrives
// while the loop is busy and a slow portal never holds the loop up.
#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;

namespace penwick::platform::wayland {

class SessionBus {
public:
    // Connects to the session bus and starts the thread.
    static Result<std::shared_ptr<SessionBus>> open();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    GDBusConnection* connection() const { return connection_; }
    // The connection's unique name (":1.42").
    std::string unique_name() const;

    // Runs `work` on the bus thread (where signal subscriptions and exported
    // objects deliver) and waits for it; on the bus thread, runs it at once.
    void run(const std::function<void()>& work);
    bool on_thread() const;

private:
    SessionBus() = default;
    struct Thread;
    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    std::unique_ptr<Thread> thread_;
};

}  // namespace penwick::platform::wayland
