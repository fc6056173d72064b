#pragma once
// The tray icon of the GTK host (libayatana-appindicator3, which falls back to
// an XEmbed status icon by itself). Built and destroyed on the event-loop
// thread; the item handles may be used from any thread.
#include <functional>
#include <memory>
#include <vector>

#include "host/app.hpp"

namespace penwick::host {

// How the tray reaches the event loop.
struct TrayLoop {
    std::function<bool()> on_loop_thread;
    std::function<bool(std::function<void()>)> post;  // false once the loop has stopped
    // Runs a callback of the menu, reporting what escapes it as fatal.
    std::function<void(const std::function<void()>&)> guarded;
};

class GtkTray {
public:
    virtual ~GtkTray() = default;
    virtual std::vector<std::shared_ptr<MenuItemHandle>> items() const = 0;
    // Calls `ready` once on the loop thread when the icon can be on screen
    // (at once when there is nothing to wait for), at the latest after
    // `limit_ms`.
    virtual void when_shown(unsigned limit_ms, std::function<void()> ready) = 0;
};

// Builds the icon and its menu; call on the event-loop thread.
Result<std::unique_ptr<GtkTray>> create_gtk_tray(TrayConfig config, TrayLoop loop);

}  // namespace penwick::host
