#include "shell/setup.hpp"

#include "shell/tray_actions.hpp"

#include <array>
#include <cstring>

#include "auth/auth_state.hpp"
#include "auth/token_refresh.hpp"
#include "config/window_labels.hpp"
#include "runtime/runtime.hpp"
#include "settings/startup.hpp"
#include "settings/state.hpp"
#include "shell/state.hpp"

extern "C" const std::uint8_t penwick_tray_png[];
extern "C" const std::uint8_t penwick_tray_png_end[];
extern "C" const char penwick_tray_svg[];
extern "C" const char penwick_tray_svg_end[];
extern "C" const std::uint8_t penwick_tray_symbolic_png[];
extern "C" const std::uint8_t penwick_tray_symbolic_png_end[];

namespace penwick::shell {

namespace {

std::uint32_t read_be32(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

}  // namespace

void start_silent_refresh(host::App& app, std::shared_ptr<auth::AuthState> auth) {
    runtime::Runtime::global().spawn([&app, auth = std::move(auth)] { auth::startup_silent_refresh(app, *auth); });
}

std::span<const std::uint8_t> tray_image_png() {
    return {penwick_tray_png, static_cast<std::size_t>(penwick_tray_png_end - penwick_tray_png)};
}

Result<PngSize> decode_png_header(std::span<const std::uint8_t> png) {
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type.
    if (png.size() < 8 + 8 + 13 || !std::equal(signature.begin(), signature.end(), png.begin()))
        return fail("the tray image is not a PNG image");
    const std::uint8_t* header = png.data() + 8;
    if (read_be32(header) != 13 || std::memcmp(header + 4, "IHDR", 4) != 0)
        return fail("the tray image has no PNG header chunk");
    PngSize size{read_be32(header + 8), read_be32(header + 12)};
    const std::uint8_t depth = header[16];
    const std::uint8_t colour = header[17];
    if (size.width == 0 || size.height == 0) return fail("the tray image is empty");
    if (depth != 8 || colour != 6) return fail("the tray image is not 8-bit RGBA");
    return size;
}

std::vector<host::MenuEntry> tray_menu() {
    // Made in the order Open, Settings..., Help, Check for Updates, Quit; the
    // menu lists them in the order below.
    auto open = host::MenuEntry::item("open-penwick", "Open Penwick");
    auto settings = host::MenuEntry::item("settings", "Settings...");
    auto help = host::MenuEntry::item("help", "Help");
    auto check = host::MenuEntry::item("check-for-updates", "Check for Updates");
    auto quit = host::MenuEntry::item("quit", "Quit");
    return {open, host::MenuEntry::divider(), settings, check, help, quit};
}

Result<void> setup_app(host::App& app, runtime::StateRegistry& state, Plugins& plugins,
                       const SilentRefreshStarter& start_refresh) {
    plugins.app.store(&app);

    // 1. The panel stays hidden whatever the context declared.
    if (auto panel = app.get_window(config::PANEL_LABEL)) (void)panel->hide();

    // 2-3. The hotkey from the settings, else the default.
    settings::register_startup_hotkey(plugins.stores, *plugins.hotkeys, state.get<settings::CurrentShortcut>());

    // 4-5. The menu.
    host::TrayConfig tray;
    tray.menu = tray_menu();

    // 6. The image.
    const auto png = tray_image_png();
    if (auto decoded = decode_png_header(png); !decoded) return fail(decoded.error());
    tray.png.assign(png.begin(), png.end());
    tray.svg.assign(penwick_tray_svg, penwick_tray_svg_end);
    tray.symbolic_png.assign(penwick_tray_symbolic_png, penwick_tray_symbolic_png_end);

    // 7. The icon.
    tray.tooltip = TRAY_TOOLTIP;
    tray.icon_as_template = true;
    tray.on_menu_event = [&app, &state, routines = default_capture_routines()](const std::string& id) {
        handle_tray_menu_event(app, state, routines, id);
    };
    auto items = app.create_tray(std::move(tray));
    if (!items) return fail(items.error());

    // 8. The "Open Penwick" item.
    std::shared_ptr<host::MenuItemHandle> open_item;
    for (const auto& item : *items)
        if (item && item->id() == "open-penwick") open_item = item;
    if (!open_item) return fail("the tray menu has no \"Open Penwick\" item");
    state.emplace<OpenMenuItem>(OpenMenuItem{open_item});

    // 9. The silent refresh runs on its own; nothing here waits for it.
    start_refresh(app, state.get_shared<auth::AuthState>());
    return {};
}

}  // namespace penwick::shell
