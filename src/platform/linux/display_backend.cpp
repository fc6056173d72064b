// The platform's calls that concern the display server, each sent to the
// backend of the session (display_backend.hpp).
#include "platform/linux/display_backend.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/accelerator.hpp"
#include "platform/linux/wayland/backend.hpp"
#include "platform/linux/x11/backend.hpp"

namespace penwick::platform {

namespace {

bool is_set(const char* value) { return value && *value; }

bool served_by_x11() { return display_session().backend == DisplayBackend::X11; }
bool served_by_wayland() { return display_session().backend == DisplayBackend::Wayland; }

std::string unavailable(const std::string& what) { return what + " unavailable: " + display_session().why_none; }

// Hotkeys where no backend serves: every registration fails with the reason,
// after the accelerator's own faults, as a backend's would.
class UnavailableHotkeyService final : public HotkeyService {
public:
    Result<void> register_hotkey(std::string_view accelerator) override { return refuse(accelerator); }
    Result<void> unregister_hotkey(std::string_view accelerator) override { return refuse(accelerator); }
    void set_handler(HotkeyHandler) override {}

private:
    static Result<void> refuse(std::string_view accelerator) {
        if (auto parsed = parse_accelerator(accelerator); !parsed) return fail(parsed.error());
        return fail(unavailable("Global hotkeys are"));
    }
};

}  // namespace

DisplaySession choose_display_backend(const SessionEnvironment& environment, bool (*compositor_answers)()) {
    const bool x11_first =
        is_set(environment.gdk_backend) && std::string_view(environment.gdk_backend).starts_with("x11");
    if (is_set(environment.wayland_display) && !x11_first) {
        if (compositor_answers()) return {DisplayBackend::Wayland, {}};
        if (!is_set(environment.display))
            return {DisplayBackend::None,
                    std::string("no display backend serves this session: the Wayland compositor '") +
                        environment.wayland_display + "' (WAYLAND_DISPLAY) does not answer and DISPLAY is not set"};
    }
    // Without either, the X11 backend's own failures name the missing DISPLAY.
    return {DisplayBackend::X11, {}};
}

const DisplaySession& display_session() {
    static const DisplaySession session =
        choose_display_backend({std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("GDK_BACKEND")},
                               [] { return wayland::compositor_answers(); });
    return session;
}

// ---- clipboard.hpp ----

Result<std::shared_ptr<Clipboard>> system_clipboard() {
    if (served_by_x11()) return x11::system_clipboard();
    if (served_by_wayland()) return wayland::system_clipboard();
    return fail(unavailable("The clipboard is"));
}

Result<std::string> read_primary_selection() {
    if (served_by_x11()) return x11::read_primary_selection();
    if (served_by_wayland()) return wayland::read_primary_selection();
    return fail(unavailable("The primary selection is"));
}

void hand_clipboard_to_manager() {
    if (served_by_x11()) x11::hand_clipboard_to_manager();
}

// ---- hotkey_service.hpp ----

std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop post, HotkeyHandler handler) {
    if (served_by_x11()) return x11::open_hotkey_service(std::move(post), std::move(handler));
    if (served_by_wayland()) return wayland::open_hotkey_service(std::move(post), std::move(handler));
    return std::make_unique<UnavailableHotkeyService>();
}

// ---- key_sender.hpp ----

Result<std::unique_ptr<KeySender>> open_key_sender() {
    if (served_by_x11()) return x11::open_key_sender();
    if (served_by_wayland()) return wayland::open_key_sender();
    return fail(unavailable("Key input is"));
}

// ---- cursor.hpp ----

Result<PointerPosition> pointer_position() {
    if (served_by_x11()) return x11::pointer_position();
    if (served_by_wayland()) return wayland::pointer_position();
    return fail(unavailable("The pointer position is"));
}

// ---- focused_window.hpp ----

Result<FocusedWindow> focused_window() {
    if (served_by_x11()) return x11::focused_window();
    if (served_by_wayland()) return wayland::focused_window();
    return fail(unavailable("The focused window is"));
}

Result<void> activate_window(const std::string& id) {
    if (served_by_x11()) return x11::activate_window(id);
    if (served_by_wayland()) return wayland::activate_window(id);
    return fail(unavailable("Activating a window is"));
}

// ---- gdk_window_system.hpp: Wayland and no backend answer "unknown" ----
// (GDK itself answers these right on Wayland.)

const char* gdk_backend_for_session() {
    switch (display_session().backend) {
        case DisplayBackend::X11:
            return "x11";
        case DisplayBackend::Wayland:
            return "wayland";
        case DisplayBackend::None:
            break;
    }
    return nullptr;
}

std::optional<ListedMonitors> listed_monitors(GdkDisplay* display, double scale) {
    if (served_by_x11()) return x11::listed_monitors(display, scale);
    return std::nullopt;
}

std::unique_ptr<FocusWatch> watch_focus(GtkWidget* toplevel, std::function<void(bool focused)> changed) {
    if (served_by_x11()) return x11::watch_focus(toplevel, std::move(changed));
    return nullptr;
}

bool make_overlay(GtkWidget* toplevel) { return served_by_wayland() && wayland::make_overlay(toplevel); }

void place_overlay(GtkWidget* toplevel, std::optional<LayoutPoint> position) {
    if (served_by_wayland()) wayland::place_overlay(toplevel, position);
}

std::optional<LayoutPoint> overlay_position(GtkWidget* toplevel) {
    if (served_by_wayland()) return wayland::overlay_position(toplevel);
    return std::nullopt;
}

bool present_with_token(GtkWidget* toplevel) { return served_by_wayland() && wayland::present_with_token(toplevel); }

bool status_icons_supported() { return served_by_x11(); }

std::uint32_t server_time(GdkWindow* window) { return served_by_x11() ? x11::server_time(window) : 0; }

void move_to_current_desktop(GdkWindow* window) {
    if (served_by_x11()) x11::move_to_current_desktop(window);
}

bool reports_frame_extents(GdkScreen* screen) { return served_by_x11() && x11::reports_frame_extents(screen); }

std::optional<FrameExtents> frame_extents(GdkWindow* window) {
    return served_by_x11() ? x11::frame_extents(window) : std::nullopt;
}

bool system_tray_present(GdkScreen* screen) { return served_by_x11() && x11::system_tray_present(screen); }

void set_status_icon_class(GtkStatusIcon* icon, const char* name) {
    if (served_by_x11()) x11::set_status_icon_class(icon, name);
}

GdkWindow* status_icon_window(GtkStatusIcon* icon) { return served_by_x11() ? x11::status_icon_window(icon) : nullptr; }

std::unique_ptr<MapWatch> watch_mapped(GdkWindow* window) {
    return served_by_x11() ? x11::watch_mapped(window) : nullptr;
}

}  // namespace penwick::platform
