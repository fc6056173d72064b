#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/x11/hotkey_service.hpp"

namespace penwick::platform::x11 {
namespace {

// Without a display the service still exists; every registration says why it fails.
TEST(X11HotkeyServiceWithoutDisplay, RegistrationsFailWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "Global hotkeys are unavailable: no X display (DISPLAY is not set)"},
        {":987", "Global hotkeys are unavailable: cannot open the X display ':987'"},
    };
    for (const auto& [display, error] : cases) {
        if (display)
            ::setenv("DISPLAY", display, 1);
        else
            ::unsetenv("DISPLAY");
        X11HotkeyService hotkeys([](std::function<void()> work) { work(); });
        auto registered = hotkeys.register_hotkey("CommandOrControl+Shift+E");
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error(), error);
        auto unregistered = hotkeys.unregister_hotkey("CommandOrControl+Shift+E");
        ASSERT_FALSE(unregistered);
        EXPECT_EQ(unregistered.error(), error);
        // A text that is no hotkey is reported as such first.
        EXPECT_EQ(hotkeys.register_hotkey("Ctrl+").error(), "Invalid hotkey 'Ctrl+': it has an empty part");
    }
}

}  // namespace
}  // namespace penwick::platform::x11
