#pragma once
// Set-up: runs once on the event-loop thread when the loop is ready. Hides
// the panel, registers the hotkey from the settings, builds the tray icon and
// its menu, registers the "Open Penwick" item as managed state and starts the
// silent sign-in refresh without waiting for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "auth/auth_state.hpp"
#include "base/result.hpp"
#include "host/app.hpp"
#include "runtime/state_registry.hpp"
#include "shell/plugins.hpp"

namespace penwick::shell {

inline constexpr const char* TRAY_TOOLTIP = "Penwick";

// The tray image carried in the program: a 44 x 44 RGBA PNG.
std::span<const std::uint8_t> tray_image_png();

// Checks that `png` is a PNG of 8-bit RGBA pixels and answers its size.
struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Result<PngSize> decode_png_header(std::span<const std::uint8_t> png);

// The tray menu, top to bottom: "Open Penwick", a separator, "Settings...",
// "Check for Updates", "Help", "Quit".
std::vector<host::MenuEntry> tray_menu();

// Starts the silent sign-in refresh in the background and returns at once.
using SilentRefreshStarter = std::function<void(host::App& app, std::shared_ptr<auth::AuthState> auth)>;
void start_silent_refresh(host::App& app, std::shared_ptr<auth::AuthState> auth);

Result<void> setup_app(host::App& app, runtime::StateRegistry& state, Plugins& plugins,
                       const SilentRefreshStarter& start_refresh = start_silent_refresh);

}  // namespace penwick::shell
