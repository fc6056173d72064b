#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "base/ascii.hpp"
#include "platform/focused_window.hpp"

namespace penwick::platform {

namespace {

// Window classes and instance names of the common terminal emulators, lower-cased
// (the last three are the Windows console host, Windows Terminal and mintty).
constexpr std::array<std::string_view, 34> TERMINALS = {
    "xterm",
    "uxterm",
    "urxvt",
    "rxvt",
    "rxvt-unicode",
    "gnome-terminal",
    "gnome-terminal-server",
    "konsole",
    "xfce4-terminal",
    "alacritty",
    "kitty",
    "terminator",
    "tilix",
    "org.wezfurlong.wezterm",
    "wezterm",
    "foot",
    "footclient",
    "st",
    "st-256color",
    "lxterminal",
    "mate-terminal",
    "qterminal",
    "sakura",
    "terminology",
    "guake",
    "tilda",
    "yakuake",
    "cool-retro-term",
    "kgx",
    "org.gnome.console",
    "eterm",
    "consolewindowclass",
    "cascadia_hosting_window_class",
    "mintty",
};

}  // namespace

bool is_terminal(const FocusedWindow& window) {
    for (const std::string& name : {ascii_lower(window.window_class), ascii_lower(window.instance)}) {
        if (name.empty()) continue;
        if (std::find(TERMINALS.begin(), TERMINALS.end(), name) != TERMINALS.end()) return true;
    }
    return false;
}

}  // namespace penwick::platform
