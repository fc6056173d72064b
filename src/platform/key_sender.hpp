#pragma once
// Simulated key input, sent to whichever window has the keyboard focus.
#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace penwick::platform {

enum class Key { Control, Alt, Shift, Space, Tab, C, V };

enum class KeyAction {
    Press,    // key down
    Release,  // key up (sent whether or not the key is down)
    Click,    // key down, then key up, in one injection
};

std::string_view to_string(Key key);
std::string_view to_string(KeyAction action);

// One simulator. Each `send` injects its events at once and fails when the
// system did not accept all of them. Discarding a simulator releases every key
// that it pressed and did not release.
class KeySender {
public:
    virtual ~KeySender() = default;
    virtual Result<void> send(Key key, KeyAction action) = 0;
};

// A simulator on the system's input queue.
Result<std::unique_ptr<KeySender>> open_key_sender();

}  // namespace penwick::platform
