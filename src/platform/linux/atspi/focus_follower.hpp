#pragma once
// Follows the keyboard focus through the accessibility bus's events, on a
// thread of its own with a GLib main context of its own: every application
// that exposes its controls says when one gains or loses the focus, so the
// focused control is known at a press without walking any tree. The thread
// makes no call to an application, so a hung one cannot hold it up; the
// events of this process itself (its own panel) are left out.
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/atspi/bus.hpp"

namespace penwick::platform::atspi {

struct FocusedObject {
    ObjectRef object;
    int process_id = 0;  // of the application that owns it
};

class FocusFollower {
public:
    // Starts the thread. It connects to the accessibility bus (again every
    // 10 s while there is none), asks the applications for their focus
    // events and follows them until the follower goes.
    static std::unique_ptr<FocusFollower> start();
    ~FocusFollower();  // stops and joins the thread
    FocusFollower(const FocusFollower&) = delete;
    FocusFollower& operator=(const FocusFollower&) = delete;

    // The control that last gained the focus, as the events said (it may
    // have lost it since); none before the first event or without a bus.
    std::optional<FocusedObject> focused() const;
    // The bus the answers are read through; none while not connected, with why.
    Result<std::shared_ptr<Bus>> bus() const;

    struct State;

private:
    explicit FocusFollower(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace penwick::platform::atspi
