// The focused window on Windows: the class of the foreground window. Windows
// has no selection apart from the clipboard, so the capture always copies.
#include "platform/focused_window.hpp"
#include "platform/clipboard.hpp"
#include "platform/windows/wide_text.hpp"

namespace penwick::platform {

Result<FocusedWindow> focused_window() {
    HWND window = GetForegroundWindow();
    if (!window) return fail("No window is in the foreground");
    wchar_t name[256];
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    if (length == 0) return fail("GetClassNameW failed: " + windows::error_text(GetLastError()));
    FocusedWindow focused;
    focused.window_class = windows::to_utf8(std::wstring_view(name, static_cast<std::size_t>(length))).value_or("");
    return focused;
}

// Windows names no window for a later activation (FocusedWindow::id stays empty).
Result<void> activate_window(const std::string&) { return fail("Windows names no window to activate"); }

Result<std::string> read_primary_selection() { return fail("Windows has no primary selection"); }

}  // namespace penwick::platform
