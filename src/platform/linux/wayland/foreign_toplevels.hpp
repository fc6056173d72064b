#pragma once
// Which application has the focus on Wayland, where the compositor tells its
// windows to programs like a taskbar's (wlr-foreign-toplevel-management):
// the activated toplevel's application id ("foot", "org.gnome.Terminal",
// "firefox"), and the request that activates a toplevel. Followed from the
// first use on the connection's worker thread.
#include <chrono>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/linux/wayland/connection.hpp"

namespace penwick::platform::wayland {

class ForeignToplevels {
public:
    // Fails when the compositor does not tell its windows.
    static Result<std::shared_ptr<ForeignToplevels>> follow(std::shared_ptr<Connection> connection);

    struct Activated {
        std::string app_id;
        std::string id;                               // names it for activate() while it lives
        std::chrono::steady_clock::time_point since;  // when it was activated (or seen so first)
    };
    // The activated toplevel; fails when none is activated (the desktop
    // itself has the focus).
    virtual Result<Activated> activated() = 0;
    // Asks the compositor to activate the toplevel `id` names.
    virtual Result<void> activate(const std::string& id) = 0;
    virtual ~ForeignToplevels() = default;
};

}  // namespace penwick::platform::wayland
