// The tray icon under the virtual display, inside a real system tray
// (trayer): a left click opens the menu, and the chosen item is reported by
// id on the event-loop thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/app_context.hpp"
#include "host/run_host.hpp"
#include "support/run_command.hpp"
#include "support/system_tray.hpp"

namespace penwick::config {
AssetTable host_test_page();
}

namespace {

using namespace penwick;
using namespace std::chrono_literals;

using penwick::testing::SystemTray;
using penwick::testing::tray_icon;

TEST(HostTray, LeftClickOpensTheMenuAndTheChoiceIsReported) {
    if (run_command("command -v trayer").empty()) GTEST_SKIP() << "trayer is not installed";
    SystemTray system_tray;
    ASSERT_TRUE(system_tray.running());

    std::vector<std::string> chosen;
    std::atomic<bool> chosen_on_loop{true};
    std::atomic<bool> quit_chosen{false};
    std::string icon;
    std::thread driver;
    std::ifstream png(std::string(PENWICK_SOURCE_DIR) + "/config/icons/tray.png", std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());

    host::HostConfig config;
    config.context = config::generated_context(config::host_test_page());
    config.setup = [&](host::App& app) -> Result<void> {
        host::TrayConfig tray;
        tray.menu = {host::MenuEntry::item("open", "Open"),
                     host::MenuEntry::divider(),
                     {"later", "Not yet", false, false},
                     host::MenuEntry::item("quit", "Quit")};
        tray.tooltip = "Penwick";
        tray.png = image;
        tray.on_menu_event = [&](const std::string& id) {
            if (!app.on_loop_thread()) chosen_on_loop = false;
            chosen.push_back(id);
            if (id == "quit") {
                quit_chosen = true;
                app.exit(0);
            }
        };
        auto items = app.create_tray(std::move(tray));
        if (!items) return fail(items.error());
        std::vector<std::string> ids;
        for (auto& item : *items) ids.push_back(item->id());
        if (ids != std::vector<std::string>{"open", "later", "quit"}) return fail("unexpected item handles");

        driver = std::thread([&app, &icon, &quit_chosen, items = *items] {
            (void)items[0]->set_text("Open Penwick");  // from another thread
            for (int i = 0; i < 100 && icon.empty(); ++i, std::this_thread::sleep_for(50ms)) icon = tray_icon();
            if (icon.empty()) {
                app.exit(2);
                return;
            }
            std::istringstream words(icon);
            std::string id;
            int x = 0, y = 0;
            words >> id >> x >> y;
            run_command("xdotool mousemove " + std::to_string(x + 4) + " " + std::to_string(y + 4) + " click 1");
            std::this_thread::sleep_for(500ms);
            // Down twice skips the separator and the disabled item: "Quit".
            run_command("xdotool key Down Down Return");
            // Ends the test if the choice never arrives.
            for (int i = 0; i < 100 && !quit_chosen; ++i) std::this_thread::sleep_for(50ms);
            app.exit(3);
        });
        return {};
    };
    int code = host::run_host(std::move(config));
    driver.join();
    ASSERT_NE(code, 2) << "the tray icon never appeared in the system tray";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
    EXPECT_TRUE(chosen_on_loop);
}

}  // namespace
