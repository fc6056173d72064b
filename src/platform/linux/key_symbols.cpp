#include "platform/linux/key_symbols.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <utility>

namespace penwick::platform {

std::uint32_t keysym_of_code(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key")) return XKB_KEY_a + static_cast<std::uint32_t>(code[3] - 'A');
    if (code.size() == 6 && code.starts_with("Digit")) return XKB_KEY_0 + static_cast<std::uint32_t>(code[5] - '0');
    if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9')
        return XKB_KEY_KP_0 + static_cast<std::uint32_t>(code[6] - '0');
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9')
        return XKB_KEY_F1 + static_cast<std::uint32_t>(std::atoi(std::string(code.substr(1)).c_str()) - 1);
    static constexpr std::pair<std::string_view, std::uint32_t> named[] = {
        {"Space", XKB_KEY_space},
        {"Enter", XKB_KEY_Return},
        {"Tab", XKB_KEY_Tab},
        {"Escape", XKB_KEY_Escape},
        {"Backspace", XKB_KEY_BackSpace},
        {"Delete", XKB_KEY_Delete},
        {"Insert", XKB_KEY_Insert},
        {"Home", XKB_KEY_Home},
        {"End", XKB_KEY_End},
        {"PageUp", XKB_KEY_Prior},
        {"PageDown", XKB_KEY_Next},
        {"ArrowUp", XKB_KEY_Up},
        {"ArrowDown", XKB_KEY_Down},
        {"ArrowLeft", XKB_KEY_Left},
        {"ArrowRight", XKB_KEY_Right},
        {"Comma", XKB_KEY_comma},
        {"Period", XKB_KEY_period},
        {"Slash", XKB_KEY_slash},
        {"Backslash", XKB_KEY_backslash},
        {"Semicolon", XKB_KEY_semicolon},
        {"Quote", XKB_KEY_apostrophe},
        {"Backquote", XKB_KEY_grave},
        {"BracketLeft", XKB_KEY_bracketleft},
        {"BracketRight", XKB_KEY_bracketright},
        {"Minus", XKB_KEY_minus},
        {"Equal", XKB_KEY_equal},
        {"PrintScreen", XKB_KEY_Print},
        {"ScrollLock", XKB_KEY_Scroll_Lock},
        {"Pause", XKB_KEY_Pause},
        {"ContextMenu", XKB_KEY_Menu},
        {"NumpadAdd", XKB_KEY_KP_Add},
        {"NumpadSubtract", XKB_KEY_KP_Subtract},
        {"NumpadMultiply", XKB_KEY_KP_Multiply},
        {"NumpadDivide", XKB_KEY_KP_Divide},
        {"NumpadDecimal", XKB_KEY_KP_Decimal},
        {"NumpadEnter", XKB_KEY_KP_Enter},
        {"NumpadEqual", XKB_KEY_KP_Equal},
        {"AudioVolumeUp", XKB_KEY_XF86AudioRaiseVolume},
        {"AudioVolumeDown", XKB_KEY_XF86AudioLowerVolume},
        {"AudioVolumeMute", XKB_KEY_XF86AudioMute},
        {"MediaPlayPause", XKB_KEY_XF86AudioPlay},
        {"MediaStop", XKB_KEY_XF86AudioStop},
        {"MediaTrackNext", XKB_KEY_XF86AudioNext},
        {"MediaTrackPrevious", XKB_KEY_XF86AudioPrev},
    };
    for (const auto& [name, keysym] : named)
        if (name == code) return keysym;
    return XKB_KEY_NoSymbol;
}

std::string keysym_name(std::uint32_t keysym) {
    if (keysym == XKB_KEY_NoSymbol) return {};
    char name[64];
    const int length = xkb_keysym_get_name(keysym, name, sizeof name);
    if (length <= 0) return {};
    return std::string(name, static_cast<std::size_t>(length));
}

}  // namespace penwick::platform
