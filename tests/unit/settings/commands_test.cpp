#include "settings/commands.hpp"

#include <gtest/gtest.h>

#include "base/build_config.hpp"
#include "settings/settings.hpp"
#include "support/fake_app.hpp"
#include "support/fake_hotkey_service.hpp"
#include "temp_folder.hpp"

namespace penwick::settings {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Calls = std::vector<std::string>;

constexpr const char* STORED =
    R"({"settings":{"api_host":"https://h","appearance":"dark","global_shortcut":"Alt+KeyK"}})";

struct CommandsFixture {
    TempFolder temp;
    platform::JsonStoreFolder stores{temp.path()};
    host::FakeApp app;
    platform::FakeHotkeyService hotkeys;
    CurrentShortcut current;

    CommandsFixture() {
        app.add_window("main");
        app.add_window("settings");
    }
    Result<Json> update(std::string_view key, const Json& value) {
        return update_settings(app, stores, hotkeys, current, key, value);
    }
    AppSettings stored() { return load_settings(stores); }
};

TEST(GetSettings, AnswersTheDefaultsWithoutCreatingAFile) {
    CommandsFixture f;
    auto answer = get_settings(f.stores);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->dump(), std::string(R"({"api_host":")") + build_config::DEFAULT_API_BASE_URL +
                                  R"(","appearance":"system","global_shortcut":"CommandOrControl+Shift+E"})");
    EXPECT_TRUE(fs::is_empty(f.temp.path()));
}

TEST(GetSettings, AnswersStoredValuesUnnormalised) {
    CommandsFixture f;
    f.temp.write("settings.json", R"({"settings":{"global_shortcut":"Alt+KeyK","api_host":"https://h/"}})");
    auto answer = get_settings(f.stores);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["api_host"], "https://h/");
    EXPECT_EQ((*answer)["appearance"], "system");
}

TEST(UpdateSettings, ApiHostIsTrimmedAndStrippedOrRefused) {
    struct Case {
        Json value;
        Result<std::string> stored;
    };
    const Case cases[] = {
        {"  https://h.example//  ", "https://h.example"},
        {"https://h.example/ /", "https://h.example/ "},                 // a space stops the stripping
        {"\u00a0\u3000https://h.example\u2029\t", "https://h.example"},  // Unicode white space
        {"https://h\u00e9.example/", "https://h\u00e9.example"},
        {"///", fail("api_host cannot be empty")},
        {" \n ", fail("api_host cannot be empty")},
        {" / ", fail("api_host cannot be empty")},
        {"", fail("api_host cannot be empty")},
        {5, fail("api_host must be a string")},
        {nullptr, fail("api_host must be a string")},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        f.temp.write("settings.json", STORED);
        auto answer = f.update("api_host", c.value);
        if (c.stored) {
            ASSERT_TRUE(answer) << c.value << ": " << answer.error();
            EXPECT_EQ(*answer, Json(nullptr));
            EXPECT_EQ(f.stored(), (AppSettings{"Alt+KeyK", *c.stored, "dark"})) << c.value;
        } else {
            ASSERT_FALSE(answer) << c.value;
            EXPECT_EQ(answer.error(), c.stored.error()) << c.value;
            EXPECT_EQ(f.temp.read("settings.json"), STORED);
        }
        EXPECT_TRUE(f.app.emitted().empty());
    }
}

TEST(UpdateSettings, AppearanceIsSavedThenAnnouncedToAllWindows) {
    CommandsFixture f;
    f.temp.write("settings.json", STORED);
    ASSERT_TRUE(f.update("appearance", "light"));
    EXPECT_EQ(f.stored(), (AppSettings{"Alt+KeyK", "https://h", "light"}));
    const auto events = f.app.emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "*");
    EXPECT_EQ(events[0].event, "appearance-changed");
    EXPECT_EQ(events[0].payload, Json("light"));
}

TEST(UpdateSettings, AppearanceMustBeOneOfTheThreeExactly) {
    const std::pair<Json, std::string> cases[] = {
        {"Dark", "Invalid appearance value: 'Dark'"},
        {" dark", "Invalid appearance value: ' dark'"},
        {"", "Invalid appearance value: ''"},
        {true, "appearance must be a string"},
        {Json::array({"dark"}), "appearance must be a string"},
    };
    for (const auto& [value, error] : cases) {
        CommandsFixture f;
        auto answer = f.update("appearance", value);
        ASSERT_FALSE(answer) << value;
        EXPECT_EQ(answer.error(), error);
        EXPECT_TRUE(f.app.emitted().empty());
        EXPECT_TRUE(fs::is_empty(f.temp.path()));
    }
}

TEST(UpdateSettings, AppearanceSaveFailureEmitsNothing) {
    CommandsFixture f;
    f.temp.write("settings.json", "{broken");
    auto answer = f.update("appearance", "dark");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Could not parse ")) << answer.error();
    EXPECT_TRUE(f.app.emitted().empty());
}

TEST(UpdateSettings, AppearanceEmitFailureIsTheErrorButTheValueStaysSaved) {
    CommandsFixture f;
    f.app.emit_error = "the event loop has stopped";
    auto answer = f.update("appearance", "dark");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the event loop has stopped");
    EXPECT_EQ(f.stored().appearance, "dark");
}

TEST(UpdateSettings, UnknownKeysAreRefusedWhateverTheValue) {
    for (const auto& [key, value] : std::vector<std::pair<std::string, Json>>{
             {"theme", "dark"}, {"theme", Json::object()}, {"Appearance", "dark"}, {"", nullptr}}) {
        CommandsFixture f;
        auto answer = f.update(key, value);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Unknown setting key: '" + key + "'");
        EXPECT_TRUE(f.hotkeys.recorded().empty());
        EXPECT_TRUE(fs::is_empty(f.temp.path()));
    }
}

TEST(UpdateSettings, GlobalShortcutSwapsTheHotkeyThenSaves) {
    CommandsFixture f;
    f.temp.write("settings.json", STORED);
    f.current.set("Alt+KeyK");
    ASSERT_TRUE(f.hotkeys.register_hotkey("Alt+KeyK"));
    f.hotkeys.calls.clear();

    ASSERT_TRUE(f.update("global_shortcut", "CommandOrControl+Alt+Digit5"));
    EXPECT_EQ(f.hotkeys.recorded(), (Calls{"unregister Alt+KeyK", "register CommandOrControl+Alt+Digit5"}));
    EXPECT_EQ(f.current.get(), "CommandOrControl+Alt+Digit5");
    EXPECT_EQ(f.stored(), (AppSettings{"CommandOrControl+Alt+Digit5", "https://h", "dark"}));
    EXPECT_TRUE(f.app.emitted().empty());
}

TEST(UpdateSettings, GlobalShortcutWithTheRegisteredTextRegistersItAgain) {
    CommandsFixture f;
    ASSERT_TRUE(f.hotkeys.register_hotkey(DEFAULT_SHORTCUT));
    f.hotkeys.calls.clear();
    ASSERT_TRUE(f.update("global_shortcut", DEFAULT_SHORTCUT));
    EXPECT_EQ(f.hotkeys.recorded(),
              (Calls{"unregister CommandOrControl+Shift+E", "register CommandOrControl+Shift+E"}));
    EXPECT_EQ(f.hotkeys.registered.count(DEFAULT_SHORTCUT), 1u);
}

TEST(UpdateSettings, RefusedGlobalShortcutRevertsAndKeepsStateAndFile) {
    struct Case {
        std::string wanted;
        std::string message;
    };
    const Case cases[] = {
        {"Alt+KeyJ", "Failed to register 'Alt+KeyJ': held elsewhere. Reverted to 'Alt+KeyK'."},
        {"", "Failed to register '': Invalid hotkey '': the text is empty. Reverted to 'Alt+KeyK'."},
        {" Alt+KeyJ",
         "Failed to register ' Alt+KeyJ': Invalid hotkey ' Alt+KeyJ': ' Alt' contains white "
         "space. Reverted to 'Alt+KeyK'."},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        f.temp.write("settings.json", STORED);
        f.current.set("Alt+KeyK");
        ASSERT_TRUE(f.hotkeys.register_hotkey("Alt+KeyK"));
        f.hotkeys.calls.clear();
        f.hotkeys.refuse["Alt+KeyJ"] = "held elsewhere";

        auto answer = f.update("global_shortcut", c.wanted);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.message);
        EXPECT_EQ(f.hotkeys.recorded(), (Calls{"unregister Alt+KeyK", "register " + c.wanted, "register Alt+KeyK"}));
        EXPECT_EQ(f.hotkeys.registered, (std::set<std::string, std::less<>>{"Alt+KeyK"}));
        EXPECT_EQ(f.current.get(), "Alt+KeyK");
        EXPECT_EQ(f.temp.read("settings.json"), STORED);
    }
}

TEST(UpdateSettings, GlobalShortcutMustBeAString) {
    CommandsFixture f;
    auto answer = f.update("global_shortcut", 42);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "global_shortcut must be a string");
    EXPECT_TRUE(f.hotkeys.recorded().empty());
}

TEST(UpdateSettings, GlobalShortcutAfterAStartUpWithoutHotkeyIgnoresTheFailedUnregister) {
    CommandsFixture f;  // nothing registered, CurrentShortcut still holds the default
    ASSERT_TRUE(f.update("global_shortcut", "Alt+KeyK"));
    EXPECT_EQ(f.hotkeys.recorded(), (Calls{"unregister CommandOrControl+Shift+E", "register Alt+KeyK"}));
    EXPECT_EQ(f.current.get(), "Alt+KeyK");
    EXPECT_EQ(f.stored().global_shortcut, "Alt+KeyK");
}

TEST(UpdateSettings, GlobalShortcutSaveFailureKeepsTheNewHotkeyActive) {
    CommandsFixture f;
    f.temp.write("settings.json", "{broken");
    ASSERT_TRUE(f.hotkeys.register_hotkey(DEFAULT_SHORTCUT));
    auto answer = f.update("global_shortcut", "Alt+KeyK");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Could not parse ")) << answer.error();
    EXPECT_EQ(f.current.get(), "Alt+KeyK");
    EXPECT_EQ(f.hotkeys.registered, (std::set<std::string, std::less<>>{"Alt+KeyK"}));
    EXPECT_EQ(f.temp.read("settings.json"), "{broken");
}

}  // namespace
}  // namespace penwick::settings
