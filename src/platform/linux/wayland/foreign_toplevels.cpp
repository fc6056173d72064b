#include "platform/linux/wayland/foreign_toplevels.hpp"

#include <wayland-client.h>

#include <map>
#include <mutex>

#include "platform/linux/wayland/backend.hpp"
#include "platform/linux/wayland/data_control.hpp"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace penwick::platform::wayland {

namespace {

// The toplevels as the compositor last told them; used on the worker thread.
class WlrToplevels final : public ForeignToplevels {
public:
    WlrToplevels(std::shared_ptr<Connection> connection, zwlr_foreign_toplevel_manager_v1* manager)
        : connection_(std::move(connection)) {
        zwlr_foreign_toplevel_manager_v1_add_listener(manager, &MANAGER_LISTENER, this);
    }

    Result<Activated> activated() override {
        return connection_->call<Activated>([this]() -> Result<Activated> {
            for (const auto& [handle, toplevel] : toplevels_)
                if (toplevel.activated)
                    return Activated{toplevel.app_id, "toplevel-" + std::to_string(toplevel.serial),
                                     toplevel.activated_at};
            return fail("no window has the keyboard focus");
        });
    }

    Result<void> activate(const std::string& id) override {
        return connection_->call<void>([&]() -> Result<void> {
            wl_seat* seat = connection_->globals().seat;
            if (!seat) return fail("the Wayland compositor offers no seat");
            for (const auto& [handle, toplevel] : toplevels_) {
                if ("toplevel-" + std::to_string(toplevel.serial) != id) continue;
                zwlr_foreign_toplevel_handle_v1_activate(handle, seat);
                return {};
            }
            return fail("the window to activate is gone");
        });
    }

private:
    struct Toplevel {
        unsigned long serial = 0;  // names it apart from every other
        std::string app_id;
        bool activated = false;
        std::chrono::steady_clock::time_point activated_at;
        // What the events since the last "done" changed.
        std::string pending_app_id;
        bool pending_activated = false;
    };

    static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<WlrToplevels*>(data);
        self->toplevels_[handle].serial = ++self->next_serial_;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &HANDLE_LISTENER, self);
    }
    static void on_finished(void*, zwlr_foreign_toplevel_manager_v1*) {}

    static void on_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* app_id) {
        static_cast<WlrToplevels*>(data)->toplevels_[handle].pending_app_id = app_id;
    }
    static void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void on_state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
        bool activated = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        static_cast<WlrToplevels*>(data)->toplevels_[handle].pending_activated = activated;
    }
    static void on_done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto& toplevel = static_cast<WlrToplevels*>(data)->toplevels_[handle];
        toplevel.app_id = toplevel.pending_app_id;
        if (toplevel.pending_activated && !toplevel.activated) toplevel.activated_at = std::chrono::steady_clock::now();
        toplevel.activated = toplevel.pending_activated;
    }
    static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        static_cast<WlrToplevels*>(data)->toplevels_.erase(handle);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    static void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener MANAGER_LISTENER = {on_toplevel, on_finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener HANDLE_LISTENER = {
        on_title, on_app_id, on_output, on_output, on_state, on_done, on_closed, on_parent};

    std::shared_ptr<Connection> connection_;
    std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
    unsigned long next_serial_ = 0;
};

}  // namespace

Result<std::shared_ptr<ForeignToplevels>> ForeignToplevels::follow(std::shared_ptr<Connection> connection) {
    return connection->call<std::shared_ptr<ForeignToplevels>>([&]() -> Result<std::shared_ptr<ForeignToplevels>> {
        zwlr_foreign_toplevel_manager_v1* manager = connection->globals().foreign_toplevels;
        if (!manager) return fail("this Wayland compositor does not tell which program has the focus");
        auto toplevels = std::make_shared<WlrToplevels>(connection, manager);
        // Every toplevel and its state come right after the binding.
        if (wl_display_roundtrip(connection->display()) < 0) return fail("the Wayland compositor did not answer");
        return std::shared_ptr<ForeignToplevels>(toplevels);
    });
}

// ---- backend.hpp ----

namespace {

Result<std::shared_ptr<ForeignToplevels>> followed_toplevels() {
    static std::mutex mutex;
    static Result<std::shared_ptr<ForeignToplevels>> followed = fail("");
    static bool started = false;
    std::lock_guard lock(mutex);
    if (!started) {
        started = true;
        auto connection = shared_connection();
        followed = connection ? ForeignToplevels::follow(*connection) : fail(connection.error());
    }
    return followed;
}

}  // namespace

Result<FocusedWindow> focused_window() {
    auto toplevels = followed_toplevels();
    if (!toplevels) return fail("The focused window is unknown: " + toplevels.error());
    auto activated = (*toplevels)->activated();
    if (!activated) return fail("The focused window is unknown: " + activated.error());
    FocusedWindow window;
    window.window_class = activated->app_id;
    window.instance = activated->app_id;
    window.id = activated->id;
    // The primary selection is the focused program's when it changed hands
    // while that program had the focus.
    if (auto connection = shared_connection()) {
        const auto changed = primary_changed_at(*connection);
        window.owns_primary = changed && *changed >= activated->since;
    }
    return window;
}

Result<void> activate_window(const std::string& id) {
    auto toplevels = followed_toplevels();
    if (!toplevels) return fail("Activating a window is unavailable: " + toplevels.error());
    return (*toplevels)->activate(id);
}

}  // namespace penwick::platform::wayland
