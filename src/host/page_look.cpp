#include "host/page_look.hpp"

#include "base/json.hpp"

namespace penwick::host {

std::string appearance_class_script(std::string_view appearance) {
    if (appearance.empty()) return {};
    const std::string value = Json(std::string(appearance)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return "(function () {\n"
           "  var a = " +
           value +
           ";\n"
           "  var dark = a === 'dark' ? true : a === 'light' ? false :\n"
           "    typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;\n"
           "  document.documentElement.classList.toggle('dark', dark);\n"
           "})();\n";
}

std::string opaque_window_script(bool opaque) {
    return std::string("document.documentElement.classList.toggle('opaque-window', ") + (opaque ? "true" : "false") +
           ");\n";
}

bool appearance_is_dark(std::string_view appearance, bool system_dark) {
    if (appearance == "dark") return true;
    if (appearance == "light") return false;
    return system_dark;
}

std::optional<std::uint32_t> background_for(bool dark, std::optional<std::uint32_t> light,
                                            std::optional<std::uint32_t> dark_colour) {
    return dark ? dark_colour : light;
}

}  // namespace penwick::host
