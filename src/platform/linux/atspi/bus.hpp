#pragma once
// The connection to the desktop's accessibility bus (AT-SPI2 over D-Bus),
// spoken through GIO's D-Bus client rather than libatspi: libatspi is one
// process-wide client bound to one main loop, re-enters that loop while a
// call waits, fetches each application's whole object cache the first time it
// meets it, and lifts its call timeout to 15 s for applications it met less
// than 15 s ago. Here every call has its own deadline, any thread may make
// one, and nothing is fetched that the capture does not ask for.
#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/linux/atspi/object_ref.hpp"

namespace penwick::platform::atspi {

using Clock = std::chrono::steady_clock;

// A GVariant reply, released when it goes.
struct VariantRelease {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantRelease>;

class Bus {
public:
    // Asks the session bus where the accessibility bus is (or takes
    // AT_SPI_BUS_ADDRESS) and connects to it; at most `bound` in all. Signals
    // subscribed to later are delivered in the thread-default main context of
    // the calling thread.
    static Result<std::shared_ptr<Bus>> open(std::chrono::milliseconds bound);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    GDBusConnection* connection() const { return connection_; }

    // Calls `method` of `interface` on `object` and answers its reply, of
    // type `reply_type` (a GVariant type string such as "(i)"). Fails when
    // the application answers an error, nothing comes before `deadline`, or
    // the deadline has already passed. `arguments` is consumed when floating.
    Result<Variant> call(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
                         const char* reply_type, Clock::time_point deadline) const;

    // The process behind a name on the bus, as the bus knows it; 0 when it
    // does not say before `deadline`.
    int process_of(const std::string& bus_name, Clock::time_point deadline) const;

private:
    explicit Bus(GDBusConnection* connection) : connection_(connection) {}
    GDBusConnection* connection_;
};

}  // namespace penwick::platform::atspi
