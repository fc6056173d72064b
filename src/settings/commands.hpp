#pragma once
// The settings commands called by the page, as plain functions. The
// dispatcher reads the arguments and looks up the state; the bodies run on a
// runtime task.
//
// `update_settings` also takes the tray's open item as managed state, which it
// never reads: the dispatcher looks it up (so a missing one is an argument
// error) and does not pass it here.
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "host/app.hpp"
#include "platform/hotkey_service.hpp"
#include "platform/json_store.hpp"
#include "settings/state.hpp"

namespace penwick::settings {

// Answers the settings object: "api_host", "appearance", "global_shortcut".
Result<Json> get_settings(const platform::JsonStoreFolder& stores);

// Changes one setting ("api_host", "appearance" or "global_shortcut") and
// answers null, or fails with a text for the user.
Result<Json> update_settings(host::App& app, const platform::JsonStoreFolder& stores, platform::HotkeyService& hotkeys,
                             CurrentShortcut& current_shortcut, std::string_view key, const Json& value);

// How the hotkey reaches the program, for the settings window: "kind"
// ("key_grab", "portal" or "command"), "trigger" (how the desktop's portal
// describes the bound trigger), "command" (the command line to bind) and
// "binding" (a configuration line that binds it, where the desktop takes
// one); the texts are empty where they do not apply.
Result<Json> get_hotkey_route(const platform::HotkeyService& hotkeys);

}  // namespace penwick::settings
