#include "platform/copy_key_programs.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/ascii.hpp"

namespace penwick::platform {

namespace {

// Window classes and instance names, lower-cased.
constexpr auto PROGRAMS = std::to_array<std::string_view>({
    // Terminal emulators: Ctrl+C interrupts the running command. The last
    // three are the Windows console host, Windows Terminal and mintty.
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
    // The same and others as Wayland names them (application ids).
    "org.gnome.terminal",
    "org.gnome.ptyxis",
    "org.kde.konsole",
    "org.kde.yakuake",
    "com.gexperts.tilix",
    "com.mitchellh.ghostty",
    "ghostty",
    "io.elementary.terminal",
    "com.raggesilver.blackbox",
    "org.xfce.terminal",
    "org.codeberg.dnkl.foot",
    "wezterm-gui",
    // Emacs: C-c is the prefix of the mode's own commands (C-c C-c toggles an
    // Org checkbox, interrupts a shell buffer's command, sends a message).
    "emacs",
    "xemacs",
    "org.gnu.emacs",
    // vim and the graphical front ends of vim and neovim: Ctrl+C leaves
    // insert mode, so the user's next typing runs as commands.
    "gvim",
    "vim",
    "nvim-qt",
    "neovide",
    "goneovim",
    "gnvim",
    "nvim-gtk",
    "fvim",
    "nvui",
    "org.vim.vim",
    // Viewers of remote and virtual machines: the keys go on to the program
    // in front over there, as likely a terminal as not.
    "vncviewer",
    "xtightvncviewer",
    "xtigervncviewer",
    "remmina",
    "org.remmina.remmina",
    "xfreerdp",
    "rdesktop",
    "virt-viewer",
    "remote-viewer",
    "virtualbox machine",
    "virtualboxvm",
    "qemu",
    "qemu-system-x86_64",
    "vmware",
    "vmplayer",
    "spicy",
    "xephyr",
});

}  // namespace

bool copy_key_is_a_command(const FocusedWindow& window) {
    for (const std::string& name : {ascii_lower(window.window_class), ascii_lower(window.instance)}) {
        if (name.empty()) continue;
        if (std::find(PROGRAMS.begin(), PROGRAMS.end(), name) != PROGRAMS.end()) return true;
    }
    return false;
}

}  // namespace penwick::platform
