#include "platform/linux/wayland/foreign_toplevels.hpp"

#include <wayland-client.h>

#include <map>
#include <mutex>

#include "platform/linux/wayland/backend.hpp"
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

    Result<std::string> activated_app_id() override {
        return connection_->call<std::string>([this]() -> Result<std::string> {
            for (const auto& [handle, toplevel] : toplevels_)
                if (toplevel.activated) return toplevel.app_id;
            return fail("no window has the keyboard focus");
        });
    }

private:
    struct Toplevel {
        std::string app_id;
        bool activated = false;
        // What the events since the last "done" changed.
        std::string pending_app_id;
        bool pending_activated = false;
    };

    static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<WlrToplevels*>(data);
        self->toplevels_[handle];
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

Result<FocusedWindow> focused_window() {
    static std::mutex mutex;
    static Result<std::shared_ptr<ForeignToplevels>> followed = fail("");
    static bool started = false;
    std::shared_ptr<ForeignToplevels> toplevels;
    {
        std::lock_guard lock(mutex);
        if (!started) {
            started = true;
            auto connection = shared_connection();
            followed = connection ? ForeignToplevels::follow(*connection) : fail(connection.error());
        }
        if (!followed) return fail("The focused window is unknown: " + followed.error());
        toplevels = *followed;
    }
    auto app_id = toplevels->activated_app_id();
    if (!app_id) return fail("The focused window is unknown: " + app_id.error());
    FocusedWindow window;
    window.window_class = *app_id;
    window.instance = *app_id;
    return window;
}

}  // namespace penwick::platform::wayland
