#include "platform/linux/wayland/shortcut_text.hpp"

#include <array>
#include <string_view>

#include "platform/linux/key_symbols.hpp"

namespace penwick::platform::wayland {

namespace {

// The modifiers' names in the order Ctrl, Alt, Shift, Super.
std::string joined(const Accelerator& accelerator, const std::array<std::string_view, 4>& names) {
    const std::string key = keysym_name(keysym_of_code(accelerator.code));
    if (key.empty()) return {};
    const Modifiers& m = accelerator.modifiers;
    const bool held[] = {m.control, m.alt, m.shift, m.super};
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!held[i]) continue;
        text += names[i];
        text += '+';
    }
    return text + key;
}

}  // namespace

std::string portal_trigger(const Accelerator& accelerator) {
    return joined(accelerator, {"CTRL", "ALT", "SHIFT", "LOGO"});
}

std::string sway_keys(const Accelerator& accelerator) { return joined(accelerator, {"Ctrl", "Alt", "Shift", "Mod4"}); }

}  // namespace penwick::platform::wayland
