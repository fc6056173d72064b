#include "platform/capture_platform.hpp"
#include "platform/clipboard.hpp"
#include "platform/cursor.hpp"

namespace penwick::capture {

namespace {

// The Linux platform: the cursor position is read from the X server, the
// text to paste back goes on the clipboard, the permission operations
// succeed, the others are not available.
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

}  // namespace

PlatformResult<std::string> LinuxPlatform::get_selected_text() {
    return std::unexpected(PlatformError::not_available(
        "get_selected_text not yet implemented on Linux; the selection is captured through the clipboard"));
}

PlatformResult<CursorPosition> LinuxPlatform::get_cursor_position() {
    auto position = platform::pointer_position();
    if (!position) return std::unexpected(PlatformError::unknown(position.error()));
    return CursorPosition{static_cast<double>(position->x), static_cast<double>(position->y)};
}

bool LinuxPlatform::check_accessibility_permission() { return true; }

PlatformResult<void> LinuxPlatform::request_accessibility_permission() { return {}; }

PlatformResult<void> LinuxPlatform::send_key_event(std::uint16_t, unsigned int) {
    return std::unexpected(PlatformError::not_available("send_key_event not yet implemented on Linux"));
}

PlatformResult<void> LinuxPlatform::hide_application() {
    return std::unexpected(PlatformError::not_available("hide_application not yet implemented on Linux"));
}

PlatformResult<std::string> LinuxPlatform::get_active_app_bundle_id() {
    return std::unexpected(PlatformError::not_available("get_active_app_bundle_id not yet implemented on Linux"));
}

PlatformResult<void> LinuxPlatform::activate_app_by_bundle_id(const std::string&) {
    return std::unexpected(PlatformError::not_available("activate_app_by_bundle_id not yet implemented on Linux"));
}

// Only the paste-back writes here: its text is on the clipboard for as long
// as the paste keys take, so clipboard managers are told to keep it out of
// their history.
PlatformResult<void> LinuxPlatform::write_to_clipboard(const std::string& text) {
    auto clipboard = platform::system_clipboard();
    if (!clipboard) return std::unexpected(PlatformError::not_available(clipboard.error()));
    if (auto written = (*clipboard)->write_transient_text(text); !written)
        return std::unexpected(PlatformError::unknown(written.error()));
    return {};
}

Platform& system_platform() {
    static LinuxPlatform platform;
    return platform;
}

}  // namespace penwick::capture
