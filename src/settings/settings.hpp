#pragma once
// The user's settings: one record stored whole under the key "settings" in
// the store file "settings.json".
//
// Nothing keeps a copy in memory: every user loads the record when it needs a
// value, so a saved change is seen everywhere at its next use.
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/json_store.hpp"

namespace penwick::settings {

inline constexpr const char* SETTINGS_FILE = "settings.json";
inline constexpr const char* SETTINGS_KEY = "settings";

struct AppSettings {
    std::string global_shortcut;  // accelerator text of the global hotkey
    std::string api_host;         // the service's API base, without a trailing "/"
    std::string appearance;       // "light", "dark" or "system"
    bool operator==(const AppSettings&) const = default;
};

// The record of defaults: the default hotkey, the built-in API base, "system".
AppSettings default_settings();

// Decodes a stored value: the object form (the form that is written) or the
// sequence form [global_shortcut, api_host?, appearance?]. Checks JSON types
// only; values are returned exactly as stored.
Result<AppSettings> decode_settings(const Json& value);

// The stored form: an object of three strings, keys sorted.
Json to_json(const AppSettings& settings);

// Reads the settings; the defaults when the file is missing or unreadable, the
// key is absent or the value cannot be decoded. Never fails, never writes,
// reports nothing.
AppSettings load_settings(const platform::JsonStoreFolder& stores);

// Stores the record whole. The error is the store's own text, unchanged.
Result<void> save_settings(const platform::JsonStoreFolder& stores, const AppSettings& settings);

}  // namespace penwick::settings
