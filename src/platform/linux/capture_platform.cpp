#include <chrono>
#include <thread>

#include "platform/accessibility.hpp"
#include "platform/capture_platform.hpp"
#include "platform/clipboard.hpp"
#include "platform/copy_key_programs.hpp"
#include "platform/cursor.hpp"
#include "platform/focused_window.hpp"
#include "platform/key_sender.hpp"

namespace penwick::capture {

namespace {

using namespace std::chrono_literals;

// The paste keys as the platform layer is asked for them: key code 9 (V)
// with the command modifier, which is Ctrl here.
constexpr std::uint16_t PASTE_KEY_CODE = 9;
constexpr unsigned int COMMAND_MODIFIER = 0x100000;

// How long the source window may take to have the focus again once the
// panel hid, and when the window manager is asked for it.
constexpr auto FOCUS_BACK_BOUND = 1500ms;
constexpr auto ASK_FOR_FOCUS_AFTER = 300ms;
constexpr auto FOCUS_POLL = 20ms;
// How long a text written for a paste stays on the clipboard when the paste
// does not read it.
constexpr auto PASTE_LOAN = 3s;

// The Linux platform: the cursor position from the display, the permission
// operations succeed, and the paste-back's four operations: the application
// in front is its focused window, activating it waits for it to have the
// focus, the clipboard is lent to the paste, and the paste keys are Ctrl+V.
class LinuxPlatform : public Platform {
public:
    PlatformResult<std::string> get_selected_text() override;
    PlatformResult<CursorPosition> get_cursor_position() override;
    bool check_accessibility_permission() override;
    PlatformResult<void> request_accessibility_permission() override;
    PlatformResult<void> send_key_event(std::uint16_t key_code, unsigned int modifiers) override;
    PlatformResult<void> hide_application() override;
    PlatformResult<std::string> get_active_app_bundle_id() override;
    PlatformResult<void> activate_app_by_bundle_id(const std::string& bundle_id) override;
    PlatformResult<void> write_to_clipboard(const std::string& text) override;
};

// How long the source may take to select its text again.
constexpr auto SELECT_AGAIN_BOUND = 500ms;

bool focused_is(const std::string& id) {
    auto window = platform::focused_window();
    return window && window->id == id;
}

}  // namespace

PlatformResult<std::string> LinuxPlatform::get_selected_text() {
    return std::unexpected(
        PlatformError::not_available("get_selected_text is not used on Linux; the capture reads the selection itself"));
}

PlatformResult<CursorPosition> LinuxPlatform::get_cursor_position() {
    auto position = platform::pointer_position();
    if (!position) return std::unexpected(PlatformError::unknown(position.error()));
    return CursorPosition{static_cast<double>(position->x), static_cast<double>(position->y)};
}

bool LinuxPlatform::check_accessibility_permission() { return true; }

PlatformResult<void> LinuxPlatform::request_accessibility_permission() { return {}; }

// Only the paste keys, and never into a program where they are a command
// (a terminal, Emacs, vim): those get no key at all.
PlatformResult<void> LinuxPlatform::send_key_event(std::uint16_t key_code, unsigned int modifiers) {
    using platform::Key;
    using platform::KeyAction;
    if (key_code != PASTE_KEY_CODE || modifiers != COMMAND_MODIFIER)
        return std::unexpected(PlatformError::not_available("send_key_event sends only the paste keys on Linux"));
    auto window = platform::focused_window();
    if (!window) return std::unexpected(PlatformError::not_available(window.error()));
    if (platform::copy_key_is_a_command(*window))
        return std::unexpected(
            PlatformError::permission_denied("no key is sent to " + window->window_class + ", where it is a command"));
    auto sender = platform::open_key_sender();
    if (!sender) return std::unexpected(PlatformError::not_available(sender.error()));
    // Whatever the user still holds from the panel's own shortcut goes up first.
    for (const auto& [key, action] : {std::pair{Key::Alt, KeyAction::Release},
                                      {Key::Shift, KeyAction::Release},
                                      {Key::Control, KeyAction::Release},
                                      {Key::Control, KeyAction::Press},
                                      {Key::V, KeyAction::Click},
                                      {Key::Control, KeyAction::Release}}) {
        if (auto sent = (*sender)->send(key, action); !sent)
            return std::unexpected(PlatformError::unknown(sent.error()));
    }
    return {};
}

PlatformResult<void> LinuxPlatform::hide_application() {
    return std::unexpected(PlatformError::not_available("hide_application not yet implemented on Linux"));
}

// The application in front is named by its focused window (the capture adds
// the place of its selection: activate_app_by_bundle_id).
PlatformResult<std::string> LinuxPlatform::get_active_app_bundle_id() {
    auto window = platform::focused_window();
    if (!window) return std::unexpected(PlatformError::not_available(window.error()));
    if (window->id.empty()) return std::unexpected(PlatformError::not_available("the focused window has no name"));
    return window->id;
}

// `bundle_id` is the source window's name, then after a space the place of
// its selection when the capture knew it. Waits for the window to have the
// focus again (the window manager gives it back when the panel hides), asking
// for it when it takes long, then makes the selection again (the panel may
// have taken it away); fails when either does not come, so nothing is pasted
// into another window or over other text.
PlatformResult<void> LinuxPlatform::activate_app_by_bundle_id(const std::string& bundle_id) {
    const std::size_t space = bundle_id.find(' ');
    const std::string window = bundle_id.substr(0, space);
    const std::string place = space == std::string::npos ? std::string() : bundle_id.substr(space + 1);
    const auto started = std::chrono::steady_clock::now();
    bool asked = false;
    while (!focused_is(window)) {
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited >= FOCUS_BACK_BOUND) return std::unexpected(PlatformError::timeout());
        if (!asked && waited >= ASK_FOR_FOCUS_AFTER) {
            asked = true;
            if (auto activated = platform::activate_window(window); !activated)
                return std::unexpected(PlatformError::not_available(activated.error()));
        }
        std::this_thread::sleep_for(FOCUS_POLL);
    }
    if (place.empty()) return {};
    if (auto selected = platform::select_again(place, SELECT_AGAIN_BOUND); !selected)
        return std::unexpected(PlatformError::not_available(selected.error()));
    return {};
}

// The text is lent to the paste that follows, marked for clipboard managers
// to keep it out of their history: the user's own clipboard content comes
// back once the application in front has read the text.
PlatformResult<void> LinuxPlatform::write_to_clipboard(const std::string& text) {
    auto clipboard = platform::system_clipboard();
    if (!clipboard) return std::unexpected(PlatformError::not_available(clipboard.error()));
    auto earlier = (*clipboard)->save();
    if (!earlier) return std::unexpected(PlatformError::unknown(earlier.error()));
    if (auto offered = (*clipboard)->offer_for_paste(text, *earlier, PASTE_LOAN); !offered)
        return std::unexpected(PlatformError::unknown(offered.error()));
    return {};
}

Platform& system_platform() {
    static LinuxPlatform platform;
    return platform;
}

}  // namespace penwick::capture
