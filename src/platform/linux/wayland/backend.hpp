#pragma once
// The Wayland display backend: its answers to what the platform's interfaces
// ask of the display server, one for each such entry point of platform/
// (each is described there). linux/display_backend.cpp calls them when the
// session is a Wayland one.
//
// The clipboard, key input and the focused window go through the backend's
// own connection to the compositor (connection.hpp); the hotkeys through
// the session bus (the desktop portal, or the command the user binds).
#include <memory>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/cursor.hpp"
#include "platform/focused_window.hpp"
#include "platform/gdk_window_system.hpp"
#include "platform/hotkey_service.hpp"
#include "platform/key_sender.hpp"

namespace penwick::platform::wayland {

// Whether the compositor WAYLAND_DISPLAY names answers (the backend's
// connection opens). From then on the backend follows which program has the
// focus and when the primary selection changes hands.
bool compositor_answers();

// clipboard.hpp
Result<std::shared_ptr<Clipboard>> system_clipboard();
Result<std::string> read_primary_selection();

// hotkey_service.hpp
std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop post, HotkeyHandler handler);

// key_sender.hpp
Result<std::unique_ptr<KeySender>> open_key_sender();

// cursor.hpp
Result<PointerPosition> pointer_position();

// focused_window.hpp
Result<FocusedWindow> focused_window();
Result<void> activate_window(const std::string& id);

// gdk_window_system.hpp (panel_surface.cpp)
bool make_overlay(GtkWidget* toplevel);
void place_overlay(GtkWidget* toplevel, std::optional<LayoutPoint> position);
std::optional<LayoutPoint> overlay_position(GtkWidget* toplevel);
bool present_with_token(GtkWidget* toplevel);

}  // namespace penwick::platform::wayland
