#include "capture/platform.hpp"
#include "platform/cursor.hpp"

namespace penwick::capture {

OrderedJson to_json(const CursorPosition& position) {
    OrderedJson json = OrderedJson::object();
    json["x"] = position.x;
    json["y"] = position.y;
    return json;
}

void to_json(OrderedJson& json, const CursorPosition& position) { json = to_json(position); }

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

PlatformResult<void> LinuxPlatform::write_to_clipboard(const std::string&) {
    return std::unexpected(PlatformError::not_available("write_to_clipboard not yet implemented on Linux"));
}

Platform& system_platform() {
    static LinuxPlatform platform;
    return platform;
}

}  // namespace penwick::capture
