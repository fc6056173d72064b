#pragma once
#include <string>

#include "runtime/guarded.hpp"

namespace penwick::settings {

inline constexpr const char* DEFAULT_SHORTCUT = "CommandOrControl+Shift+E";

// The hotkey text that is registered.
struct CurrentShortcut : runtime::Guarded<std::string> {
    CurrentShortcut() : runtime::Guarded<std::string>(DEFAULT_SHORTCUT) {}
};

}  // namespace penwick::settings
