#include "capture/replacement.hpp"

#include <chrono>
#include <thread>

namespace penwick::capture {

namespace {
constexpr std::uint16_t PASTE_KEY_CODE = 9;
constexpr unsigned int PASTE_MODIFIERS = 0x100000;
}  // namespace

bool store_pending_replacement(PreviousAppBundleId& previous_app, PendingReplacement& pending, std::string text) {
    const bool known = previous_app.get().has_value();
    if (!known) return false;
    pending.set(std::move(text));
    return true;
}

void paste_replacement(host::App& app, const std::string& text, const std::optional<std::string>& target) {
    paste_replacement(app, text, target, system_platform());
}

void paste_replacement(host::App&, const std::string& text, const std::optional<std::string>& target,
                       Platform& platform) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (target && !platform.activate_app_by_bundle_id(*target)) return;
    (void)platform.write_to_clipboard(text);
    (void)platform.send_key_event(PASTE_KEY_CODE, PASTE_MODIFIERS);
}

}  // namespace penwick::capture
