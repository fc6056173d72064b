#include "settings/startup.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "settings/settings.hpp"
#include "support/fake_hotkey_service.hpp"
#include "temp_folder.hpp"

namespace penwick::settings {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Calls = std::vector<std::string>;

struct Fixture {
    TempFolder temp;
    platform::JsonStoreFolder stores{temp.path()};
    platform::FakeHotkeyService hotkeys;
    CurrentShortcut current;
    std::ostringstream diagnostics;

    void start() { register_startup_hotkey(stores, hotkeys, current, diagnostics); }
};

TEST(StartupHotkey, NoFileRegistersTheDefaultAndWritesNothing) {
    Fixture f;
    f.start();
    EXPECT_EQ(f.hotkeys.recorded(), (Calls{"register CommandOrControl+Shift+E"}));
    EXPECT_EQ(f.current.get(), DEFAULT_SHORTCUT);
    EXPECT_TRUE(fs::is_empty(f.temp.path()));
    EXPECT_EQ(f.diagnostics.str(), "");
}

TEST(StartupHotkey, StoredHotkeyIsRegisteredAndFileLeftAlone) {
    Fixture f;
    const std::string file = R"({"settings":["Alt+KeyK"]})";
    f.temp.write("settings.json", file);
    f.current.set("something else");
    f.start();
    EXPECT_EQ(f.hotkeys.recorded(), (Calls{"register Alt+KeyK"}));
    EXPECT_EQ(f.current.get(), "Alt+KeyK");
    EXPECT_EQ(f.temp.read("settings.json"), file);
}

TEST(StartupHotkey, UnusableStoredHotkeyFallsBackToTheDefaultAndSavesIt) {
    for (const std::string stored : {"Alt+KeyK", "", "Hyper+Q"}) {
        Fixture f;
        f.temp.write(
            "settings.json",
            Json{{"settings", {{"global_shortcut", stored}, {"api_host", "https://h/"}, {"appearance", "Neon"}}}}
                .dump());
        f.hotkeys.refuse["Alt+KeyK"] = "taken";
        f.current.set("stale");
        f.start();
        EXPECT_EQ(f.hotkeys.recorded(), (Calls{"register " + stored, "register CommandOrControl+Shift+E"}));
        EXPECT_EQ(f.current.get(), DEFAULT_SHORTCUT);
        EXPECT_EQ(load_settings(f.stores), (AppSettings{DEFAULT_SHORTCUT, "https://h/", "Neon"})) << stored;
        EXPECT_EQ(f.diagnostics.str(), "");
    }
}

TEST(StartupHotkey, DefaultRefusedToo_WarnsOnceAndRunsWithoutHotkey) {
    Fixture f;
    f.hotkeys.refuse[DEFAULT_SHORTCUT] = "The hotkey is already in use by another application";
    f.start();
    EXPECT_EQ(f.hotkeys.recorded(), (Calls{"register CommandOrControl+Shift+E", "register CommandOrControl+Shift+E"}));
    EXPECT_EQ(f.diagnostics.str(),
              "Warning: could not register CommandOrControl+Shift+E: The hotkey is already in use by another "
              "application\n");
    EXPECT_EQ(f.current.get(), DEFAULT_SHORTCUT);
    EXPECT_TRUE(f.hotkeys.registered.empty());
    EXPECT_TRUE(fs::is_empty(f.temp.path()));
}

}  // namespace
}  // namespace penwick::settings
