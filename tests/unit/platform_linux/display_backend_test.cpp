#include "platform/linux/display_backend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clipboard.hpp"
#include "platform/cursor.hpp"
#include "platform/focused_window.hpp"
#include "platform/gdk_window_system.hpp"
#include "platform/hotkey_service.hpp"
#include "platform/key_sender.hpp"

namespace penwick::platform {
namespace {

TEST(DisplayBackend, X11WhereverDisplayIsSetAndNoneInAWaylandSessionWithoutIt) {
    struct Case {
        const char* display;
        const char* wayland_display;
        DisplayBackend backend;
    };
    const Case cases[] = {
        {":0", nullptr, DisplayBackend::X11},
        {":0", "wayland-0", DisplayBackend::X11},  // Xwayland beside the compositor
        {nullptr, nullptr, DisplayBackend::X11},   // the X11 backend names the missing DISPLAY
        {nullptr, "", DisplayBackend::X11},
        {nullptr, "wayland-0", DisplayBackend::None},
        {"", "wayland-0", DisplayBackend::None},
    };
    for (const auto& c : cases) {
        const auto session = choose_display_backend(c.display, c.wayland_display);
        EXPECT_EQ(session.backend, c.backend)
            << (c.display ? c.display : "(unset)") << " / " << (c.wayland_display ? c.wayland_display : "(unset)");
        EXPECT_EQ(session.why_none.empty(), c.backend == DisplayBackend::X11);
    }
}

// The session is read once, at the first call: this case's process (CTest
// runs each case in one of its own) starts in a Wayland session without X11.
TEST(DisplayBackend, WithoutABackendEveryDisplayCallSaysWhy) {
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    ::unsetenv("DISPLAY");
    ASSERT_EQ(display_session().backend, DisplayBackend::None);
    const std::string why =
        " unavailable: no display backend serves this Wayland session: WAYLAND_DISPLAY is set but DISPLAY is not, "
        "and only X11 is supported";

    EXPECT_EQ(system_clipboard().error(), "The clipboard is" + why);
    EXPECT_EQ(read_primary_selection().error(), "The primary selection is" + why);
    hand_clipboard_to_manager();  // nothing to hand over
    EXPECT_EQ(open_key_sender().error(), "Key input is" + why);
    EXPECT_EQ(pointer_position().error(), "The pointer position is" + why);
    EXPECT_EQ(focused_window().error(), "The focused window is" + why);

    auto hotkeys = open_hotkey_service([](std::function<void()> work) { work(); });
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(hotkeys->register_hotkey("CommandOrControl+Shift+E").error(), "Global hotkeys are" + why);
    EXPECT_EQ(hotkeys->unregister_hotkey("CommandOrControl+Shift+E").error(), "Global hotkeys are" + why);
    EXPECT_EQ(hotkeys->register_hotkey("Ctrl+").error(), "Invalid hotkey 'Ctrl+': it has an empty part");

    // The window system's answers are "unknown": the host falls back on GDK.
    EXPECT_EQ(listed_monitors(nullptr, 1.0), std::nullopt);
    EXPECT_EQ(watch_focus(nullptr, [](bool) {}), nullptr);
    EXPECT_FALSE(system_tray_present(nullptr));
    EXPECT_EQ(status_icon_window(nullptr), nullptr);
    EXPECT_EQ(watch_mapped(nullptr), nullptr);
}

}  // namespace
}  // namespace penwick::platform
