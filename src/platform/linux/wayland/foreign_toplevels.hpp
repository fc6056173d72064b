#pragma once
// Which application has the focus on Wayland, where the compositor tells its
// windows to programs like a taskbar's (wlr-foreign-toplevel-management):
// the activated toplevel's application id ("foot", "org.gnome.Terminal",
// "firefox"). Followed from the connection's start on its worker thread.
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/linux/wayland/connection.hpp"

namespace penwick::platform::wayland {

class ForeignToplevels {
public:
    // Fails when the compositor does not tell its windows.
    static Result<std::shared_ptr<ForeignToplevels>> follow(std::shared_ptr<Connection> connection);

    // The application id of the activated toplevel; fails when none is
    // activated (the desktop itself has the focus).
    virtual Result<std::string> activated_app_id() = 0;
    virtual ~ForeignToplevels() = default;
};

}  // namespace penwick::platform::wayland
