#include "platform/key_sender.hpp"

namespace penwick::platform {

std::string_view to_string(Key key) {
    switch (key) {
        case Key::Control:
            return "Ctrl";
        case Key::Alt:
            return "Alt";
        case Key::Shift:
            return "Shift";
        case Key::Space:
            return "Space";
        case Key::Tab:
            return "Tab";
        case Key::C:
            return "C";
        case Key::V:
            return "V";
    }
    return "?";
}

std::string_view to_string(KeyAction action) {
    switch (action) {
        case KeyAction::Press:
            return "press";
        case KeyAction::Release:
            return "release";
        case KeyAction::Click:
            return "click";
    }
    return "?";
}

}  // namespace penwick::platform
