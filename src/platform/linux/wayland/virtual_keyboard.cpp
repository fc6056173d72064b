#include "platform/linux/wayland/virtual_keyboard.hpp"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/linux/wayland/backend.hpp"
#include "virtual-keyboard-unstable-v1-client.h"

namespace penwick::platform::wayland {

namespace {

// evdev codes are XKB keycodes less this.
constexpr xkb_keycode_t EVDEV_OFFSET = 8;

std::uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() &
                                      0xffffffffu);
}

// The process's virtual keyboard; used on the connection's worker thread only.
class Keyboard {
public:
    static Result<std::shared_ptr<Keyboard>> make(const Globals& globals) {
        if (!globals.virtual_keyboard)
            return fail("this Wayland compositor lets no program send keys (it offers no virtual keyboard)");
        if (!globals.seat) return fail("the Wayland compositor offers no seat");
        auto keyboard = std::shared_ptr<Keyboard>(new Keyboard());
        keyboard->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keyboard->keymap_ = keyboard->context_
                                ? xkb_keymap_new_from_names(keyboard->context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                : nullptr;
        if (!keyboard->keymap_) return fail("cannot compile a US keymap (are the XKB data files installed?)");
        keyboard->state_ = xkb_state_new(keyboard->keymap_);
        char* text = xkb_keymap_get_as_string(keyboard->keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (!text) return fail("cannot write the keymap");
        const std::size_t size = std::strlen(text) + 1;
        const int fd = ::memfd_create("penwick-keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size);
        std::free(text);
        if (!written) {
            if (fd >= 0) ::close(fd);
            return fail(std::string("cannot hand the keymap over: ") + std::strerror(errno));
        }
        keyboard->device_ =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.virtual_keyboard, globals.seat);
        zwp_virtual_keyboard_v1_keymap(keyboard->device_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
        ::close(fd);  // the request carries a copy
        return keyboard;
    }
    ~Keyboard() {
        if (device_) zwp_virtual_keyboard_v1_destroy(device_);
        if (state_) xkb_state_unref(state_);
        if (keymap_) xkb_keymap_unref(keymap_);
        if (context_) xkb_context_unref(context_);
    }

    // One key goes down or up, then the modifier state it leaves.
    void key(unsigned code, bool down) {
        zwp_virtual_keyboard_v1_key(device_, now_ms(), code,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state_, code + EVDEV_OFFSET, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(device_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

private:
    Keyboard() = default;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    zwp_virtual_keyboard_v1* device_ = nullptr;
};

// The connection's keyboard, made at the first use.
Result<std::shared_ptr<Keyboard>> keyboard_of(Connection& connection) {
    static std::mutex mutex;
    static std::map<Connection*, std::shared_ptr<Keyboard>> keyboards;
    std::lock_guard lock(mutex);
    if (auto it = keyboards.find(&connection); it != keyboards.end()) return it->second;
    auto made = connection.call<std::shared_ptr<Keyboard>>(
        [&]() -> Result<std::shared_ptr<Keyboard>> { return Keyboard::make(connection.globals()); });
    if (!made) return fail(made.error());
    keyboards[&connection] = *made;
    return made;
}

class VirtualKeySender final : public KeySender {
public:
    VirtualKeySender(std::shared_ptr<Connection> connection, std::shared_ptr<Keyboard> keyboard)
        : connection_(std::move(connection)), keyboard_(std::move(keyboard)) {}
    ~VirtualKeySender() override {
        if (held_.empty()) return;
        (void)connection_->call<void>([this]() -> Result<void> {
            for (unsigned code : held_) keyboard_->key(code, false);
            return {};
        });
    }

    Result<void> send(Key key, KeyAction action) override {
        const unsigned code = evdev_code(key);
        return connection_->call<void>([&]() -> Result<void> {
            switch (action) {
                case KeyAction::Press:
                    keyboard_->key(code, true);
                    held_.insert(code);
                    break;
                case KeyAction::Release:
                    keyboard_->key(code, false);
                    held_.erase(code);
                    break;
                case KeyAction::Click:
                    keyboard_->key(code, true);
                    keyboard_->key(code, false);
                    held_.erase(code);
                    break;
            }
            return {};
        });
    }

private:
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<Keyboard> keyboard_;
    std::set<unsigned> held_;  // pressed here and not released
};

}  // namespace

unsigned evdev_code(Key key) {
    switch (key) {
        case Key::Control:
            return KEY_LEFTCTRL;
        case Key::Alt:
            return KEY_LEFTALT;
        case Key::Shift:
            return KEY_LEFTSHIFT;
        case Key::Space:
            return KEY_SPACE;
        case Key::Tab:
            return KEY_TAB;
        case Key::C:
            return KEY_C;
        case Key::V:
            return KEY_V;
    }
    return KEY_RESERVED;
}

Result<std::unique_ptr<KeySender>> open_virtual_key_sender(std::shared_ptr<Connection> connection) {
    auto keyboard = keyboard_of(*connection);
    if (!keyboard) return fail(keyboard.error());
    return std::unique_ptr<KeySender>(new VirtualKeySender(std::move(connection), *keyboard));
}

}  // namespace penwick::platform::wayland

namespace penwick::platform::wayland {

// ---- backend.hpp ----

Result<std::unique_ptr<KeySender>> open_key_sender() {
    auto connection = shared_connection();
    if (!connection) return fail("Key input is unavailable: " + connection.error());
    auto sender = open_virtual_key_sender(*connection);
    if (!sender) return fail("Key input is unavailable: " + sender.error());
    return sender;
}

}  // namespace penwick::platform::wayland
