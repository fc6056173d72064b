#include "platform/accelerator.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "base/ascii.hpp"

namespace penwick::platform {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Named keys by their key code; the lower-cased name and its aliases map to it.
constexpr std::pair<std::string_view, std::string_view> NAMED_KEYS[] = {
    {"space", "Space"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "ArrowUp"},
    {"down", "ArrowDown"},
    {"left", "ArrowLeft"},
    {"right", "ArrowRight"},
    {"arrowup", "ArrowUp"},
    {"arrowdown", "ArrowDown"},
    {"arrowleft", "ArrowLeft"},
    {"arrowright", "ArrowRight"},
    {"comma", "Comma"},
    {"period", "Period"},
    {"slash", "Slash"},
    {"backslash", "Backslash"},
    {"semicolon", "Semicolon"},
    {"quote", "Quote"},
    {"backquote", "Backquote"},
    {"bracketleft", "BracketLeft"},
    {"bracketright", "BracketRight"},
    {"minus", "Minus"},
    {"equal", "Equal"},
    {"printscreen", "PrintScreen"},
    {"scrolllock", "ScrollLock"},
    {"pause", "Pause"},
    {"contextmenu", "ContextMenu"},
    {"numpadadd", "NumpadAdd"},
    {"numpadsubtract", "NumpadSubtract"},
    {"numpadmultiply", "NumpadMultiply"},
    {"numpaddivide", "NumpadDivide"},
    {"numpaddecimal", "NumpadDecimal"},
    {"numpadenter", "NumpadEnter"},
    {"numpadequal", "NumpadEqual"},
    {"audiovolumeup", "AudioVolumeUp"},
    {"audiovolumedown", "AudioVolumeDown"},
    {"audiovolumemute", "AudioVolumeMute"},
    {"mediaplaypause", "MediaPlayPause"},
    {"mediastop", "MediaStop"},
    {"mediatracknext", "MediaTrackNext"},
    {"mediatrackprevious", "MediaTrackPrevious"},
    {",", "Comma"},
    {".", "Period"},
    {"/", "Slash"},
    {"\\", "Backslash"},
    {";", "Semicolon"},
    {"'", "Quote"},
    {"`", "Backquote"},
    {"[", "BracketLeft"},
    {"]", "BracketRight"},
    {"-", "Minus"},
    {"=", "Equal"},
};

// The key code of one key name, or nothing when the name is no key.
std::optional<std::string> key_code(std::string_view name) {
    const std::string key = ascii_lower(name);
    // Letters: "E" or "KeyE".
    if (key.size() == 1 && is_ascii_alpha(key[0]))
        return std::string("Key") + static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (key.size() == 4 && key.starts_with("key") && is_ascii_alpha(key[3]))
        return std::string("Key") + static_cast<char>(std::toupper(static_cast<unsigned char>(key[3])));
    // Digits: "5" or "Digit5"; the keypad: "Numpad5".
    if (key.size() == 1 && is_ascii_digit(key[0])) return std::string("Digit") + key[0];
    if (key.size() == 6 && key.starts_with("digit") && is_ascii_digit(key[5])) return std::string("Digit") + key[5];
    if (key.size() == 7 && key.starts_with("numpad") && is_ascii_digit(key[6])) return std::string("Numpad") + key[6];
    // Function keys F1 to F24.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
        std::all_of(key.begin() + 1, key.end(), is_ascii_digit) && key[1] != '0') {
        const int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 24) return "F" + std::to_string(n);
        return std::nullopt;
    }
    for (const auto& [alias, code] : NAMED_KEYS)
        if (alias == key) return std::string(code);
    return std::nullopt;
}

enum class Modifier { Control, Alt, Shift, Super };

std::optional<Modifier> modifier(std::string_view name) {
    const std::string m = ascii_lower(name);
    if (m == "commandorcontrol" || m == "control" || m == "ctrl") return Modifier::Control;
    if (m == "alt") return Modifier::Alt;
    if (m == "shift") return Modifier::Shift;
    if (m == "super" || m == "meta") return Modifier::Super;
    return std::nullopt;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    const auto invalid = [&](const std::string& cause) {
        return fail("Invalid hotkey " + quoted(text) + ": " + cause);
    };
    if (text.empty()) return fail("Invalid hotkey '': the text is empty");

    Accelerator out;
    bool have_key = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::string_view part =
            text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        if (part.empty()) return invalid("it has an empty part");
        if (part.find_first_of(" \t") != std::string_view::npos) return invalid(quoted(part) + " contains white space");
        if (auto m = modifier(part)) {
            if (have_key) return invalid("the modifier " + quoted(part) + " comes after the key");
            switch (*m) {
                case Modifier::Control:
                    out.modifiers.control = true;
                    break;
                case Modifier::Alt:
                    out.modifiers.alt = true;
                    break;
                case Modifier::Shift:
                    out.modifiers.shift = true;
                    break;
                case Modifier::Super:
                    out.modifiers.super = true;
                    break;
            }
        } else if (auto code = key_code(part)) {
            if (have_key) return invalid("it names more than one key");
            out.code = std::move(*code);
            have_key = true;
        } else {
            return invalid(quoted(part) + " is not a known key or modifier");
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!have_key) return invalid("it names no key");
    return out;
}

std::string to_string(const Accelerator& accelerator) {
    std::string out;
    if (accelerator.modifiers.control) out += "Ctrl+";
    if (accelerator.modifiers.alt) out += "Alt+";
    if (accelerator.modifiers.shift) out += "Shift+";
    if (accelerator.modifiers.super) out += "Super+";
    return out + accelerator.code;
}

}  // namespace penwick::platform
