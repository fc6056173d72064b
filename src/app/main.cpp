// A minimal entry: the host with the application context, the hidden panel
// and a tray icon whose one item quits.
#include <cstdint>
#include <vector>

#include "base/fatal.hpp"
#include "config/app_context.hpp"
#include "host/gtk_host.hpp"

extern "C" const std::uint8_t penwick_app_tray_png[];
extern "C" const std::uint8_t penwick_app_tray_png_end[];

int main() {
    using namespace penwick;
    int code = 0;
    bool ok = run_reporting_fatal([&] {
        host::HostConfig config;
        config.context = config::generated_context(config::embedded_assets());
        config.invoke = [](host::App&, host::Invocation) { return false; };
        config.setup = [](host::App& app) -> Result<void> {
            if (auto panel = app.get_window("main")) (void)panel->hide();
            host::TrayConfig tray;
            tray.menu = {host::MenuEntry::item("quit", "Quit")};
            tray.tooltip = "Penwick";
            tray.png.assign(penwick_app_tray_png, penwick_app_tray_png_end);
            tray.on_menu_event = [&app](const std::string& id) {
                if (id == "quit") app.exit(0);
            };
            if (auto items = app.create_tray(std::move(tray)); !items) return fail(items.error());
            return {};
        };
        code = host::run_host(std::move(config));
    });
    return ok ? code : 101;
}
