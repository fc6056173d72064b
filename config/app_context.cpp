#include "config/app_context.hpp"

#include "base/build_config.hpp"
#include "config/window_labels.hpp"

extern "C" const std::uint8_t penwick_default_icon_rgba[];
extern "C" const std::uint8_t penwick_default_icon_rgba_end[];

namespace penwick::config {

host::WindowConfig panel_window_config() {
    host::WindowConfig window;
    window.label = PANEL_LABEL;
    window.title = "Penwick";
    window.url = "index.html";
    window.width = 600;
    window.height = 300;
    window.resizable = false;
    window.decorations = false;
    window.transparent = true;
    window.always_on_top = true;
    window.skip_taskbar = true;
    window.visible = false;
    window.shadow = false;
    window.focus = true;
    window.center = false;
    // The page's card: a 20 px margin, the window's corner radius of 14 px.
    window.card_inset = 20;
    window.card_radius = 14;
    return window;
}

RgbaIcon default_window_icon() {
    const auto size = static_cast<std::size_t>(penwick_default_icon_rgba_end - penwick_default_icon_rgba);
    return RgbaIcon{32, 32, std::span<const std::uint8_t>(penwick_default_icon_rgba, size)};
}

AppContext generated_context(AssetTable assets) {
    AppContext context;
    context.package = PackageInfo{"Penwick", build_config::APP_VERSION, "app.penwick.main", "Penwick", "", ""};
    context.windows.push_back(panel_window_config());
    context.permissions = &panel_and_settings();
    context.updater.pubkey = build_config::UPDATER_PUBKEY;
    context.default_icon = default_window_icon();
    context.assets = std::move(assets);
    return context;
}

}  // namespace penwick::config
