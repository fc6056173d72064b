#include <set>

#include "platform/key_sender.hpp"
#include "platform/windows/key_records.hpp"
#include "platform/windows/wide_text.hpp"

namespace penwick::platform {
namespace windows {

WORD virtual_key(Key key) {
    switch (key) {
        case Key::Control:
            return VK_CONTROL;
        case Key::Alt:
            return VK_MENU;
        case Key::Shift:
            return VK_SHIFT;
        case Key::Space:
            return VK_SPACE;
        case Key::Tab:
            return VK_TAB;
        case Key::C:
            return 'C';
        case Key::V:
            return 'V';
    }
    return 0;
}

std::vector<INPUT> key_records(Key key, KeyAction action) {
    const auto record = [key](bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtual_key(key);
        input.ki.wScan = 0;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        input.ki.time = 0;
        input.ki.dwExtraInfo = KEY_EXTRA_INFO;
        return input;
    };
    switch (action) {
        case KeyAction::Press:
            return {record(false)};
        case KeyAction::Release:
            return {record(true)};
        case KeyAction::Click:
            return {record(false), record(true)};
    }
    return {};
}

namespace {

Result<void> inject(std::vector<INPUT> records) {
    const UINT sent = SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
    if (sent != records.size())
        return fail("SendInput accepted " + std::to_string(sent) + " of " + std::to_string(records.size()) +
                    " key events: " + error_text(GetLastError()));
    return {};
}

class Win32KeySender : public KeySender {
public:
    ~Win32KeySender() override {
        for (Key key : pressed_) (void)inject(key_records(key, KeyAction::Release));
    }

    Result<void> send(Key key, KeyAction action) override {
        if (auto sent = inject(key_records(key, action)); !sent) return sent;
        if (action == KeyAction::Press) pressed_.insert(key);
        if (action == KeyAction::Release) pressed_.erase(key);
        return {};
    }

private:
    std::set<Key> pressed_;
};

}  // namespace
}  // namespace windows

Result<std::unique_ptr<KeySender>> open_key_sender() { return std::make_unique<windows::Win32KeySender>(); }

}  // namespace penwick::platform
