// What the Wayland backend does not serve yet.
#include <memory>

#include "platform/accelerator.hpp"
#include "platform/linux/wayland/backend.hpp"

namespace penwick::platform::wayland {

namespace {
class PendingHotkeyService final : public HotkeyService {
public:
    Result<void> register_hotkey(std::string_view accelerator) override { return refuse(accelerator); }
    Result<void> unregister_hotkey(std::string_view accelerator) override { return refuse(accelerator); }
    void set_handler(HotkeyHandler) override {}

private:
    static Result<void> refuse(std::string_view accelerator) {
        if (auto parsed = parse_accelerator(accelerator); !parsed) return fail(parsed.error());
        return fail("Global hotkeys are unavailable on Wayland yet");
    }
};
}  // namespace

Result<std::shared_ptr<Clipboard>> system_clipboard() { return fail("The clipboard is unavailable on Wayland yet"); }
Result<std::string> read_primary_selection() { return fail("The primary selection is unavailable on Wayland yet"); }
std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop, HotkeyHandler) {
    return std::make_unique<PendingHotkeyService>();
}
Result<std::unique_ptr<KeySender>> open_key_sender() { return fail("Key input is unavailable on Wayland yet"); }
Result<FocusedWindow> focused_window() { return fail("The focused window is unavailable on Wayland yet"); }

}  // namespace penwick::platform::wayland
