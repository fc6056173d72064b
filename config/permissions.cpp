#include "config/permissions.hpp"

#include <array>

#include "config/window_labels.hpp"

namespace penwick::config {
namespace {

using namespace std::string_view_literals;

// The operations granted to both windows, grouped by facility: 117 in all.
constexpr std::array WINDOW_OPS{
    // requests
    "show"sv,
    "hide"sv,
    "close"sv,
    "set_focus"sv,
    "set_position"sv,
    "set_size"sv,
    "start_dragging"sv,
    // read-only queries
    "get_all_windows"sv,
    "current_monitor"sv,
    "primary_monitor"sv,
    "available_monitors"sv,
    "monitor_from_point"sv,
    "cursor_position"sv,
    "scale_factor"sv,
    "inner_position"sv,
    "outer_position"sv,
    "inner_size"sv,
    "outer_size"sv,
    "is_fullscreen"sv,
    "is_minimized"sv,
    "is_maximized"sv,
    "is_focused"sv,
    "is_decorated"sv,
    "is_resizable"sv,
    "is_maximizable"sv,
    "is_minimizable"sv,
    "is_closable"sv,
    "is_visible"sv,
    "is_enabled"sv,
    "is_always_on_top"sv,
    "title"sv,
    "theme"sv,
    // the maximize toggle used by a double click on a drag region
    "internal_toggle_maximize"sv,
};
constexpr std::array EVENT_OPS{"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
constexpr std::array APP_OPS{
    "version"sv,           "name"sv,           "identifier"sv, "bundle_type"sv, "framework_version"sv,
    "register_listener"sv, "remove_listener"sv};
constexpr std::array MENU_OPS{
    "new"sv,
    "append"sv,
    "prepend"sv,
    "insert"sv,
    "remove"sv,
    "remove_at"sv,
    "items"sv,
    "get"sv,
    "text"sv,
    "set_text"sv,
    "is_enabled"sv,
    "set_enabled"sv,
    "is_checked"sv,
    "set_checked"sv,
    "set_accelerator"sv,
    "set_icon"sv,
    "popup"sv,
    "create_default"sv,
    "set_as_app_menu"sv,
    "set_as_window_menu"sv,
    "set_as_help_menu"sv,
    "set_as_windows_menu"sv,
};
constexpr std::array TRAY_OPS{"new"sv,
                              "get_by_id"sv,
                              "remove_by_id"sv,
                              "set_icon"sv,
                              "set_icon_as_template"sv,
                              "set_menu"sv,
                              "set_show_menu_on_left_click"sv,
                              "set_temp_dir_path"sv,
                              "set_title"sv,
                              "set_tooltip"sv,
                              "set_visible"sv};
constexpr std::array IMAGE_OPS{"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
constexpr std::array PATH_OPS{"basename"sv, "dirname"sv,   "extname"sv, "is_absolute"sv,
                              "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array RESOURCES_OPS{"close"sv};
constexpr std::array WEBVIEW_OPS{"get_all_webviews"sv, "webview_position"sv, "webview_size"sv,
                                 "internal_toggle_devtools"sv};
constexpr std::array GLOBAL_SHORTCUT_OPS{"register"sv, "unregister"sv};
constexpr std::array STORE_OPS{"load"sv,  "get_store"sv, "set"sv,    "get"sv,     "has"sv,    "delete"sv, "clear"sv,
                               "reset"sv, "keys"sv,      "values"sv, "entries"sv, "length"sv, "reload"sv, "save"sv};
constexpr std::array UPDATER_OPS{"check"sv, "download"sv, "install"sv, "download_and_install"sv};
constexpr std::array PROCESS_OPS{"exit"sv, "restart"sv};

constexpr std::array<PermissionFacility, 13> FACILITIES{{
    {"window", WINDOW_OPS},
    {"event", EVENT_OPS},
    {"app", APP_OPS},
    {"menu", MENU_OPS},
    {"tray", TRAY_OPS},
    {"image", IMAGE_OPS},
    {"path", PATH_OPS},
    {"resources", RESOURCES_OPS},
    {"webview", WEBVIEW_OPS},
    {"global-shortcut", GLOBAL_SHORTCUT_OPS},
    {"store", STORE_OPS},
    {"updater", UPDATER_OPS},
    {"process", PROCESS_OPS},
}};

constexpr std::array PANEL_AND_SETTINGS_WINDOWS{std::string_view(PANEL_LABEL), std::string_view(SETTINGS_LABEL)};

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// "scheme://host[:port]" of a page address, for error texts.
std::string_view origin_of(std::string_view uri) {
    auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos) return uri;
    auto path_start = uri.find('/', scheme_end + 3);
    return uri.substr(0, path_start);
}

}  // namespace

std::size_t PermissionSet::operation_count() const {
    std::size_t count = 0;
    for (const auto& facility : allowed) count += facility.operations.size();
    return count;
}

bool PermissionSet::allows(std::string_view window_label, std::string_view page_uri, std::string_view command) const {
    return check_permission(*this, window_label, page_uri, command).empty();
}

const PermissionSet& panel_and_settings() {
    static const PermissionSet set{"panel-and-settings", PANEL_AND_SETTINGS_WINDOWS, "penwick://localhost/",
                                   FACILITIES};
    return set;
}

std::string check_permission(const PermissionSet& set, std::string_view window_label, std::string_view page_uri,
                             std::string_view command) {
    const std::string refused = std::string(command) + " not allowed for window '" + std::string(window_label) + "'";
    bool window_listed = false;
    for (auto label : set.windows) window_listed = window_listed || label == window_label;
    if (!window_listed) return refused;
    // Only the page served from the embedded assets; "penwick://localhost.evil/" must not pass.
    if (!page_uri.starts_with(set.origin))
        return std::string(command) + " not allowed for window '" + std::string(window_label) + "' on origin '" +
               std::string(origin_of(page_uri)) + "'";
    if (!command.starts_with(PLUGIN_PREFIX)) return refused;
    auto rest = command.substr(PLUGIN_PREFIX.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return refused;
    auto facility_name = rest.substr(0, bar);
    auto operation = rest.substr(bar + 1);
    for (const auto& facility : set.allowed) {
        if (facility.name != facility_name) continue;
        for (auto op : facility.operations)
            if (op == operation) return {};
    }
    return refused;
}

}  // namespace penwick::config
