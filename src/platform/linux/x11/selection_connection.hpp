#pragma once
// The clipboard's connection to the X server: an Xlib connection with an
// unmapped window of its own that owns the selection and receives its data,
// the atoms the selection protocol names, the properties the data travels
// in, and the waits for the server's events. A wait passes every event it is
// not waiting for on to the clipboard's EventSink, so the clipboard keeps
// serving other clients while it waits for an answer.
//
// Used only on the clipboard's worker thread.
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace penwick::platform::x11 {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// A property's value as read; 16- and 32-bit units in host byte order.
struct PropertyValue {
    Atom type = None;
    int format = 8;
    Bytes data;
};

struct SelectionAtoms {
    Atom selection = None;  // the selection worked on: CLIPBOARD or PRIMARY
    Atom targets = None, timestamp = None, multiple = None, incr = None;
    Atom utf8 = None, text = None, text_plain_utf8 = None;
    Atom save_targets = None, delete_target = None, insert_selection = None, insert_property = None;
    Atom time_probe = None, clipboard_manager = None;
    // The clipboard managers' mark of content not for their history.
    Atom password_manager_hint = None;
    // Each request to the owner gets its own property, so the late answer to
    // a request that timed out cannot land in the data of the next one.
    std::vector<Atom> transfer_properties;

    // Whether `target` only describes or manipulates the selection (the list
    // of formats, time stamps, batch and delete requests): never content.
    bool is_meta(Atom target) const;
};

// Where the events go that no wait is waiting for.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void handle(const XEvent& event) = 0;
    // Called at each round of a wait, whether or not an event came.
    virtual void tick() = 0;
};

class SelectionConnection {
public:
    // Opens `display_name` (none: the one DISPLAY names) for `selection`;
    // `request_timeout` bounds the wait for the server's time.
    static Result<std::unique_ptr<SelectionConnection>> open(const char* display_name, const char* selection,
                                                             std::chrono::milliseconds request_timeout);
    ~SelectionConnection();  // close()
    SelectionConnection(const SelectionConnection&) = delete;
    SelectionConnection& operator=(const SelectionConnection&) = delete;

    // Destroys the window and closes the connection; a second call does
    // nothing. Once the connection is lost, only the thread that met the
    // loss may call this.
    void close();

    Display* display() const { return display_; }
    Window window() const { return window_; }
    const SelectionAtoms& atoms() const { return atoms_; }
    // The XFixes selection event's number; none without XFixes.
    std::optional<int> xfixes_selection_notify() const { return xfixes_selection_notify_; }
    // The largest property this connection writes in one request.
    std::size_t chunk_bytes() const { return chunk_bytes_; }
    // Whether the connection failed (the server went away, the client was killed).
    bool lost() const;

    void set_sink(EventSink* sink) { sink_ = sink; }

    // The window with the keyboard focus; None when no window has it.
    Window focused_window() const;

    // The selection's owner right now: a round trip, so every event sent
    // before it is queued by the time it answers.
    Window selection_owner() const { return XGetSelectionOwner(display_, atoms_.selection); }

    // Hands every event already queued or readable to the sink.
    void serve_queued();
    // Waits for an event that `wanted` accepts, handing every other event to
    // the sink meanwhile. False when `deadline` passes first.
    bool wait_for(Clock::time_point deadline, const std::function<bool(const XEvent&)>& wanted, XEvent& out);
    // Serves events until `done()` holds or `deadline` passes; answers done().
    bool serve_until(Clock::time_point deadline, const std::function<bool()>& done);

    // The server's current time, from the time stamp of a property change;
    // CurrentTime when the server does not answer within the request timeout.
    Time server_time();

    // Writes `units` units of `format` bits (host byte order) to a property.
    void put_property(Window target, Atom property, Atom type, int format, const std::uint8_t* data, std::size_t units);
    // Reads a whole property; none when it does not exist.
    std::optional<PropertyValue> read_property(Window source, Atom property, bool remove);
    static std::vector<Atom> atoms_of(const PropertyValue& value);
    std::string atom_name(Atom atom);

private:
    SelectionConnection() = default;
    // Waits until the connection has data to read or `deadline` passes;
    // false when the deadline had already passed.
    bool wait_readable(Clock::time_point deadline);

    Display* display_ = nullptr;
    bool lost_ = false;  // once closed: whether the connection had been lost
    Window window_ = None;
    SelectionAtoms atoms_;
    std::optional<int> xfixes_selection_notify_;
    std::size_t chunk_bytes_ = 262144;
    std::chrono::milliseconds request_timeout_{2000};
    EventSink* sink_ = nullptr;
};

}  // namespace penwick::platform::x11
