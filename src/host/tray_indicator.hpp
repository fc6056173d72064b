#pragma once
// The tray icon's AppIndicator, with an XEmbed fallback of our own.
//
// Without a StatusNotifier host on the session bus, libayatana-appindicator
// waits for the bus, then 100 ms more, and builds a GtkStatusIcon that it
// renames once it exists. Renaming a status icon re-creates its window while
// the system tray is still docking the first one; GDK then sees the new
// window mapped before it was ever unmapped and prints
// "gdk_window_thaw_toplevel_updates: assertion ... failed" (in most starts
// with a tray present). The fallback here builds the icon in one step and
// gives its existing window the class name instead, and it is built at once
// when no StatusNotifier host is there, without the library's wait.
#include <libayatana-appindicator/app-indicator.h>

#include <functional>

namespace penwick::host {

// A new indicator (as app_indicator_new_with_path); unref it when done.
AppIndicator* new_tray_indicator(const char* id, const char* icon_name, const char* icon_theme_path);

// Call once the indicator has its menu and is active: without a
// StatusNotifier host on the session bus, the XEmbed icon is built now
// rather than when the library's timer ends; the library adopts it then.
void show_tray_fallback_now(AppIndicator* indicator);

// Calls `ready` once on the loop thread when the icon can be on screen: the
// XEmbed icon docked in the system tray and given time to paint, or at once
// when there is nothing to wait for (a StatusNotifier host draws the icon
// itself; no tray to dock into). After `limit_ms` it is called regardless.
void when_tray_icon_shown(AppIndicator* indicator, unsigned limit_ms, std::function<void()> ready);

}  // namespace penwick::host
