#pragma once
// Accelerator text: modifiers and one key joined by "+".
//
// Modifiers (case-insensitive): "CommandOrControl" (Ctrl here, Command on
// macOS), "Control"/"Ctrl", "Alt", "Shift", "Super"/"Meta". The key is given
// either as the browser's key code ("KeyE", "Digit5", "F5", "Space", "Comma",
// "Numpad1", "ArrowUp") or in the short form ("E", "5", "Up", "Down", "Left",
// "Right"); key names are case-insensitive as well.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace penwick::platform {

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    bool operator==(const Modifiers&) const = default;
};

struct Accelerator {
    Modifiers modifiers;
    // The key as its browser key code, whatever form the text used:
    // "KeyE", "Digit5", "F5", "Space", "ArrowUp", "Numpad1", "Comma", ...
    std::string code;
    bool operator==(const Accelerator&) const = default;
};

// Parses accelerator text. Fails with a text naming the cause: an empty text,
// an empty part, an unknown modifier or key, no key, or more than one key.
Result<Accelerator> parse_accelerator(std::string_view text);

// "Ctrl+Shift+KeyE": the canonical form, for messages and logs.
std::string to_string(const Accelerator& accelerator);

}  // namespace penwick::platform
