#include <gtest/gtest.h>

#include <vector>

#include "settings/state.hpp"
#include "shell/setup.hpp"
#include "shell/state.hpp"
#include "shell/state_registration.hpp"
#include "support/fake_app.hpp"
#include "test_support.hpp"

namespace penwick::shell {
namespace {

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_managed_state(state);
        plugins = testing::fake_plugins(dir.path(), &hotkeys);
        panel = app.add_window("main");
        panel->visible = true;  // even a panel declared visible ends up hidden
    }

    Result<void> run_setup(host::App& on) {
        return setup_app(on, state, *plugins, [this](host::App& handle, std::shared_ptr<auth::AuthState> auth) {
            refresh_started.emplace_back(&handle, auth.get());
        });
    }

    testing::TempDir dir;
    host::FakeApp app;
    runtime::StateRegistry state;
    std::vector<std::pair<host::App*, auth::AuthState*>> refresh_started;
    platform::FakeHotkeyService* hotkeys = nullptr;
    std::shared_ptr<Plugins> plugins;
    std::shared_ptr<host::FakeWindow> panel;
};

TEST_F(SetupTest, WithoutASettingsFileStartsInTheTrayWithTheDefaultHotkey) {
    ASSERT_TRUE(run_setup(app));

    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(panel->requests, std::vector<std::string>{"hide"});
    EXPECT_EQ(hotkeys->recorded(), std::vector<std::string>{"register CommandOrControl+Shift+E"});
    EXPECT_EQ(state.get<settings::CurrentShortcut>().get(), "CommandOrControl+Shift+E");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.json"));

    ASSERT_TRUE(app.tray);
    std::vector<std::pair<std::string, std::string>> menu;
    for (const auto& entry : app.tray->menu) {
        EXPECT_TRUE(entry.enabled);
        menu.emplace_back(entry.separator ? "-" : entry.label, entry.id);
    }
    EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{{"Open Penwick", "open-penwick"},
                                                                      {"-", ""},
                                                                      {"Settings...", "settings"},
                                                                      {"Check for Updates", "check-for-updates"},
                                                                      {"Help", "help"},
                                                                      {"Quit", "quit"}}));
    EXPECT_EQ(app.tray->tooltip, "Penwick");
    EXPECT_TRUE(app.tray->icon_as_template);
    auto image = decode_png_header(app.tray->png);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 44u);
    EXPECT_EQ(image->height, 44u);

    auto open_item = state.try_get<OpenMenuItem>();
    ASSERT_TRUE(open_item && open_item->item);
    EXPECT_EQ(open_item->item->id(), "open-penwick");
    EXPECT_EQ(plugins->app.load(), &app);
    EXPECT_EQ(refresh_started,
              (std::vector<std::pair<host::App*, auth::AuthState*>>{{&app, &state.get<auth::AuthState>()}}));
}

TEST_F(SetupTest, WithoutAPanelSetupStillSucceeds) {
    host::FakeApp bare;
    ASSERT_TRUE(run_setup(bare));
    EXPECT_TRUE(bare.tray);
}

TEST_F(SetupTest, QuitEndsWithCodeZeroAndHelpDoesNothing) {
    ASSERT_TRUE(run_setup(app));
    app.tray->on_menu_event("help");
    EXPECT_EQ(app.exit_code, std::nullopt);
    EXPECT_TRUE(app.emitted().empty());
    app.tray->on_menu_event("quit");
    EXPECT_EQ(app.exit_code, 0);
}

TEST(TrayImage, OnlyAn8BitRgbaPngIsAccepted) {
    const auto embedded = tray_image_png();
    std::vector<std::uint8_t> png(embedded.begin(), embedded.end());
    ASSERT_TRUE(decode_png_header(png));

    auto with = [&](std::size_t offset, std::uint8_t value) {
        auto copy = png;
        copy[offset] = value;
        return copy;
    };
    EXPECT_FALSE(decode_png_header(with(1, 'X')));   // signature
    EXPECT_FALSE(decode_png_header(with(12, 'X')));  // chunk type
    EXPECT_FALSE(decode_png_header(with(24, 16)));   // 16-bit samples
    EXPECT_FALSE(decode_png_header(with(25, 2)));    // RGB without alpha
    EXPECT_FALSE(decode_png_header(std::vector<std::uint8_t>(png.begin(), png.begin() + 20)));
    EXPECT_FALSE(decode_png_header({}));
}

}  // namespace
}  // namespace penwick::shell
