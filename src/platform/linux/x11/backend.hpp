#pragma once
// The X11 display backend: its answers to what the platform's interfaces ask
// of the display server, one for each such entry point of platform/ (each is
// described there). linux/display_backend.cpp calls them when the session is
// an X11 one.
//
// Each facility keeps its own connection to the server: the clipboard (Xlib,
// which owns the events of the selection protocol) and the hotkeys (XCB, for
// checked grabs) each run theirs on an X worker of their own (../descriptor_worker.hpp), so
// a clipboard owner that is slow to answer never holds up a hotkey's press or
// release; key input, the pointer and the focused window ask theirs directly.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/cursor.hpp"
#include "platform/focused_window.hpp"
#include "platform/gdk_window_system.hpp"
#include "platform/hotkey_service.hpp"
#include "platform/key_sender.hpp"

namespace penwick::platform::x11 {

// clipboard.hpp
Result<std::shared_ptr<Clipboard>> system_clipboard();
Result<std::string> read_primary_selection();
void hand_clipboard_to_manager();

// hotkey_service.hpp
std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop post, HotkeyHandler handler);

// key_sender.hpp
Result<std::unique_ptr<KeySender>> open_key_sender();

// cursor.hpp
Result<PointerPosition> pointer_position();

// focused_window.hpp
Result<FocusedWindow> focused_window();
Result<void> activate_window(const std::string& id);

// gdk_window_system.hpp
std::optional<ListedMonitors> listed_monitors(GdkDisplay* display, double scale);
std::unique_ptr<FocusWatch> watch_focus(GtkWidget* toplevel, std::function<void(bool focused)> changed);
std::uint32_t server_time(GdkWindow* window);
void move_to_current_desktop(GdkWindow* window);
bool reports_frame_extents(GdkScreen* screen);
std::optional<FrameExtents> frame_extents(GdkWindow* window);
bool system_tray_present(GdkScreen* screen);
void set_status_icon_class(GtkStatusIcon* icon, const char* name);
GdkWindow* status_icon_window(GtkStatusIcon* icon);
std::unique_ptr<MapWatch> watch_mapped(GdkWindow* window);

}  // namespace penwick::platform::x11
