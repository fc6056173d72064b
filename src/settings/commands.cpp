#include "settings/commands.hpp"

#include <string>

#include "base/white_space.hpp"
#include "settings/settings.hpp"

namespace penwick::settings {
namespace {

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
        return fail("Failed to register '" + wanted + "': " + registered.error() + ". Reverted to '" + old + "'.");
    }
    current_shortcut.set(wanted);
    AppSettings settings = load_settings(stores);
    settings.global_shortcut = wanted;
    if (auto saved = save_settings(stores, settings); !saved) return fail(saved.error());
    return Json(nullptr);
}

}  // namespace

Result<Json> get_settings(const platform::JsonStoreFolder& stores) { return to_json(load_settings(stores)); }

Result<Json> update_settings(host::App& app, const platform::JsonStoreFolder& stores, platform::HotkeyService& hotkeys,
                             CurrentShortcut& current_shortcut, std::string_view key, const Json& value) {
    if (key == "api_host") return update_api_host(stores, value);
    if (key == "appearance") return update_appearance(app, stores, value);
    if (key == "global_shortcut") return update_global_shortcut(stores, hotkeys, current_shortcut, value);
    return fail("Unknown setting key: '" + std::string(key) + "'");
}

Result<Json> get_hotkey_route(const platform::HotkeyService& hotkeys) {
    using Kind = platform::HotkeyRoute::Kind;
    const platform::HotkeyRoute route = hotkeys.route();
    const char* kind = route.kind == Kind::Portal ? "portal" : route.kind == Kind::Command ? "command" : "key_grab";
    return Json{{"kind", kind}, {"trigger", route.trigger}, {"command", route.command}, {"binding", route.binding}};
}

}  // namespace penwick::settings
