// A hotkey as a Wayland desktop takes it (the portal's preferred trigger, a
// sway binding) and the trigger command as a shell word.
#include "platform/linux/wayland/shortcut_text.hpp"

#include <gtest/gtest.h>

#include "platform/trigger_command.hpp"

namespace penwick::platform {
namespace {

TEST(ShortcutText, PortalTriggersAndSwayKeysNameTheKeySymbol) {
    struct Case {
        const char* accelerator;
        const char* portal;
        const char* sway;
    };
    const Case cases[] = {
        {"CommandOrControl+Shift+E", "CTRL+SHIFT+e", "Ctrl+Shift+e"},
        {"CommandOrControl+Shift+KeyE", "CTRL+SHIFT+e", "Ctrl+Shift+e"},
        {"Alt+F5", "ALT+F5", "Alt+F5"},
        {"CommandOrControl+Digit5", "CTRL+5", "Ctrl+5"},
        {"Shift+Space", "SHIFT+space", "Shift+space"},
        {"CommandOrControl+Up", "CTRL+Up", "Ctrl+Up"},
        {"Super+Alt+Comma", "ALT+LOGO+comma", "Alt+Mod4+comma"},
        {"CommandOrControl+Alt+Shift+Numpad1", "CTRL+ALT+SHIFT+KP_1", "Ctrl+Alt+Shift+KP_1"},
        {"Ctrl+Enter", "CTRL+Return", "Ctrl+Return"},
        {"Alt+MediaPlayPause", "ALT+XF86AudioPlay", "Alt+XF86AudioPlay"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.accelerator);
        ASSERT_TRUE(parsed) << c.accelerator << ": " << parsed.error();
        EXPECT_EQ(wayland::portal_trigger(*parsed), c.portal) << c.accelerator;
        EXPECT_EQ(wayland::sway_keys(*parsed), c.sway) << c.accelerator;
    }
}

TEST(ShortcutText, TheTriggerCommandIsOneShellWordWhereItNeedsQuotes) {
    struct Case {
        const char* text;
        const char* word;
    };
    const Case cases[] = {
        {"/usr/bin/penwick", "/usr/bin/penwick"},     {"/opt/pen-wick_0.4.4/penwick", "/opt/pen-wick_0.4.4/penwick"},
        {"/home/a b/penwick", "'/home/a b/penwick'"}, {"/home/it's/penwick", "'/home/it'\\''s/penwick'"},
        {"/tmp/$HOME;rm", "'/tmp/$HOME;rm'"},         {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell_word(c.text), c.word) << c.text;
}

}  // namespace
}  // namespace penwick::platform
