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

bool answers() { return true; }
bool silent() { return false; }

TEST(DisplayBackend, WaylandWhereTheCompositorAnswersElseX11WhereDisplayIsSet) {
    struct Case {
        const char* display;
        const char* wayland_display;
        const char* gdk_backend;
        bool (*compositor)();
        DisplayBackend backend;
    };
    const Case cases[] = {
        {":0", nullptr, nullptr, answers, DisplayBackend::X11},
        {":0", "wayland-0", nullptr, answers, DisplayBackend::Wayland},  // Xwayland beside the compositor
        {nullptr, "wayland-0", nullptr, answers, DisplayBackend::Wayland},
        {":0", "wayland-0", "x11", answers, DisplayBackend::X11},  // the user asks for the X11 road
        {":0", "wayland-0", "x11,wayland", answers, DisplayBackend::X11},
        {":0", "wayland-0", "wayland,x11", answers, DisplayBackend::Wayland},
        {":0", "wayland-0", nullptr, silent, DisplayBackend::X11},  // a stale WAYLAND_DISPLAY
        {nullptr, nullptr, nullptr, silent, DisplayBackend::X11},   // the X11 backend names the missing DISPLAY
        {nullptr, "", nullptr, answers, DisplayBackend::X11},
        {nullptr, "wayland-0", nullptr, silent, DisplayBackend::None},
        {"", "wayland-0", nullptr, silent, DisplayBackend::None},
    };
    for (const auto& c : cases) {
        const auto session = choose_display_backend({c.display, c.wayland_display, c.gdk_backend}, c.compositor);
        EXPECT_EQ(session.backend, c.backend)
            << (c.display ? c.display : "(unset)") << " / " << (c.wayland_display ? c.wayland_display : "(unset)")
            << " / " << (c.gdk_backend ? c.gdk_backend : "(unset)");
        EXPECT_EQ(session.why_none.empty(), c.backend != DisplayBackend::None);
    }
}

// The session is read once, at the first call: this case's process (CTest
// runs each case in one of its own) starts with a WAYLAND_DISPLAY that names
// no compositor and without X11.
TEST(DisplayBackend, WithoutABackendEveryDisplayCallSaysWhy) {
    ::setenv("WAYLAND_DISPLAY", "penwick-no-such-compositor", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("GDK_BACKEND");
    ASSERT_EQ(display_session().backend, DisplayBackend::None);
    const std::string why =
        " unavailable: no display backend serves this session: the Wayland compositor "
        "'penwick-no-such-compositor' (WAYLAND_DISPLAY) does not answer and DISPLAY is not set";
    EXPECT_EQ(gdk_backend_for_session(), nullptr);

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
    EXPECT_FALSE(status_icons_supported());
    EXPECT_FALSE(system_tray_present(nullptr));
    EXPECT_EQ(status_icon_window(nullptr), nullptr);
    EXPECT_EQ(watch_mapped(nullptr), nullptr);
}

}  // namespace
}  // namespace penwick::platform
