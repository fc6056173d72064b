#include "shell/settings_window.hpp"

#include "config/window_labels.hpp"

namespace penwick::shell {

host::WindowConfig settings_window_config() {
    host::WindowConfig config;
    config.label = config::SETTINGS_LABEL;
    config.title = "Penwick Settings";
    config.url = "/";
    config.width = 800;
    config.height = 600;
    // A plain framed window: resizable, in the taskbar, not kept on top, visible and focused.
    config.resizable = true;
    config.decorations = true;
    config.transparent = false;
    config.always_on_top = false;
    config.skip_taskbar = false;
    config.visible = true;
    config.shadow = true;
    config.focus = true;
    // The page's own window background, shown before the page draws.
    config.light_background = 0xf5f7f9;
    config.dark_background = 0x09090b;
    return config;
}

void open_settings_window(host::App& app) {
    if (auto existing = app.get_window(config::SETTINGS_LABEL)) {
        (void)existing->show();
        (void)existing->set_focus();
        return;
    }
    // Two concurrent requests may both get here; the second build for the
    // label fails and is dropped, so at most one settings window exists.
    auto created = app.create_window(settings_window_config());
    if (!created || !*created) return;
    (void)(*created)->show();
    (void)(*created)->set_focus();
}

}  // namespace penwick::shell
