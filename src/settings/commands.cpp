#include "settings/commands.hpp"

#include <string>

#include "settings/settings.hpp"

namespace penwick::settings {
namespace {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the UTF-8 sequence of `length` bytes at `p` (the text comes from a
// JSON string, so it is valid UTF-8).
char32_t decode(const unsigned char* p, std::size_t length) {
    if (length == 1) return p[0];
    char32_t c = p[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
    return c;
}

std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;  // not a lead byte: taken on its own, never white space
}

// Removes Unicode white space from both ends.
std::string_view trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const std::size_t n = std::min(sequence_length(bytes[begin]), end - begin);
        if (!is_white_space(decode(bytes + begin, n))) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (bytes[start] & 0xC0) == 0x80) --start;
        if (!is_white_space(decode(bytes + start, end - start))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

Result<Json> update_api_host(const platform::JsonStoreFolder& stores, const Json& value) {
    if (!value.is_string()) return fail("api_host must be a string");
    std::string_view host = trim_white_space(value.get_ref<const std::string&>());
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    if (host.empty()) return fail("api_host cannot be empty");

    AppSettings settings = load_settings(stores);
    settings.api_host = std::string(host);
    if (auto saved = save_settings(stores, settings); !saved) return fail(saved.error());
    return Json(nullptr);
}

Result<Json> update_appearance(host::App& app, const platform::JsonStoreFolder& stores, const Json& value) {
    if (!value.is_string()) return fail("appearance must be a string");
    const std::string& appearance = value.get_ref<const std::string&>();
    if (appearance != "light" && appearance != "dark" && appearance != "system")
        return fail("Invalid appearance value: '" + appearance + "'");

    AppSettings settings = load_settings(stores);
    settings.appearance = appearance;
    if (auto saved = save_settings(stores, settings); !saved) return fail(saved.error());
    if (auto emitted = app.emit_all("appearance-changed", OrderedJson(appearance)); !emitted)
        return fail(emitted.error());
    return Json(nullptr);
}

Result<Json> update_global_shortcut(const platform::JsonStoreFolder& stores, platform::HotkeyService& hotkeys,
                                    CurrentShortcut& current_shortcut, const Json& value) {
    if (!value.is_string()) return fail("global_shortcut must be a string");
    const std::string& wanted = value.get_ref<const std::string&>();
    const std::string old = current_shortcut.get();

    // Nothing may be registered under the old text (a failed start-up): the
    // swap goes on regardless.
    (void)hotkeys.unregister_hotkey(old);
    auto registered = hotkeys.register_hotkey(wanted);
    if (!registered) {
        (void)hotkeys.register_hotkey(old);
        return fail("Failed to register '" + wanted + "': " + registered.error() + ". Reverted to '" + old +
                    "'.");
    }
    current_shortcut.set(wanted);
    AppSettings settings = load_settings(stores);
    settings.global_shortcut = wanted;
    if (auto saved = save_settings(stores, settings); !saved) return fail(saved.error());
    return Json(nullptr);
}

}  // namespace

Result<Json> get_settings(const platform::JsonStoreFolder& stores) { return to_json(load_settings(stores)); }

Result<Json> update_settings(host::App& app, const platform::JsonStoreFolder& stores,
                             platform::HotkeyService& hotkeys, CurrentShortcut& current_shortcut,
                             std::string_view key, const Json& value) {
    if (key == "api_host") return update_api_host(stores, value);
    if (key == "appearance") return update_appearance(app, stores, value);
    if (key == "global_shortcut") return update_global_shortcut(stores, hotkeys, current_shortcut, value);
    return fail("Unknown setting key: '" + std::string(key) + "'");
}

}  // namespace penwick::settings
