#pragma once
// The Wayland backend's own connection to the compositor, apart from GDK's:
// the clipboard, the key input and the focused window work through
// protocols that need no surface of ours, so they run on a connection of
// their own, on a descriptor worker (../descriptor_worker.hpp) whose thread
// makes every request and handles every event.
//
// The connection binds, at its start, the first seat and the managers of
// the protocols the backend uses, where the compositor offers them: data
// control (ext-data-control-v1, else wlr-data-control-unstable-v1), the
// virtual keyboard (virtual-keyboard-unstable-v1) and the foreign toplevels
// (wlr-foreign-toplevel-management-unstable-v1). Each user then sets up its
// objects on the worker's thread through call().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/linux/descriptor_worker.hpp"

struct wl_display;
struct wl_seat;
struct wl_registry;
struct ext_data_control_manager_v1;
struct zwlr_data_control_manager_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace penwick::platform::wayland {

// The globals the backend uses; null where the compositor offers none.
struct Globals {
    wl_seat* seat = nullptr;
    ext_data_control_manager_v1* ext_data_control = nullptr;
    zwlr_data_control_manager_v1* wlr_data_control = nullptr;
    std::uint32_t wlr_data_control_version = 0;
    zwp_virtual_keyboard_manager_v1* virtual_keyboard = nullptr;
    zwlr_foreign_toplevel_manager_v1* foreign_toplevels = nullptr;
};

class Connection final : public WorkerConnection {
public:
    // Connects to the compositor WAYLAND_DISPLAY names, binds the globals and
    // starts the worker.
    static Result<std::shared_ptr<Connection>> open();
    ~Connection() override;

    // Runs `work` on the worker's thread and waits for its answer; the
    // requests it made are sent before the answer comes back.
    template <class T>
    Result<T> call(std::function<Result<T>()> work) {
        return worker_.call<T>([this, work = std::move(work)]() -> Result<T> {
            Result<T> answer = work();
            flush();
            return answer;
        });
    }

    // Only on the worker's thread (inside call(), or in an event handler).
    wl_display* display() const { return display_; }
    const Globals& globals() const { return globals_; }
    bool on_worker_thread() const { return worker_.on_thread(); }
    void flush();

    // ---- WorkerConnection ----
    int descriptor() const override;
    bool lost() const override;
    void serve_events() override;
    bool events_queued() override;

private:
    Connection() = default;
    static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                          std::uint32_t version);
    static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    Worker worker_{
        {.closed = "The Wayland connection is closed", .lost = "The connection to the Wayland compositor was lost"}};
};

// The process's connection, opened at the first call and kept for the life
// of the process; the same failure is answered to every later call.
Result<std::shared_ptr<Connection>> shared_connection();

}  // namespace penwick::platform::wayland
