// Global hotkeys on Windows: RegisterHotKey on the thread of a message-only
// window. WM_HOTKEY reports the press; the release is seen by polling the
// key's state every 10 ms until it is up, since Windows reports no release.
#include <map>
#include <mutex>

#include "platform/accelerator.hpp"
#include "platform/hotkey_service.hpp"
#include "platform/windows/message_thread.hpp"
#include "platform/windows/wide_text.hpp"

namespace penwick::platform {
namespace {

constexpr UINT RELEASE_POLL_MS = 10;

std::string single_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The virtual-key code of a browser key code; 0 for a key Windows cannot name.
UINT virtual_key(const std::string& code) {
    if (code.size() == 4 && code.starts_with("Key")) return static_cast<UINT>(code[3]);
    if (code.size() == 6 && code.starts_with("Digit")) return static_cast<UINT>(code[5]);
    if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9')
        return VK_NUMPAD0 + static_cast<UINT>(code[6] - '0');
    if (code.size() >= 2 && code[0] == 'F' && code.find_first_not_of("0123456789", 1) == std::string::npos) {
        const int n = std::stoi(code.substr(1));
        if (n >= 1 && n <= 24) return VK_F1 + static_cast<UINT>(n - 1);
        return 0;
    }
    static const std::map<std::string, UINT, std::less<>> named = {
        {"Space", VK_SPACE},
        {"Enter", VK_RETURN},
        {"Tab", VK_TAB},
        {"Escape", VK_ESCAPE},
        {"Backspace", VK_BACK},
        {"Delete", VK_DELETE},
        {"Insert", VK_INSERT},
        {"Home", VK_HOME},
        {"End", VK_END},
        {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT},
        {"ArrowUp", VK_UP},
        {"ArrowDown", VK_DOWN},
        {"ArrowLeft", VK_LEFT},
        {"ArrowRight", VK_RIGHT},
        {"Comma", VK_OEM_COMMA},
        {"Period", VK_OEM_PERIOD},
        {"Slash", VK_OEM_2},
        {"Backslash", VK_OEM_5},
        {"Semicolon", VK_OEM_1},
        {"Quote", VK_OEM_7},
        {"Backquote", VK_OEM_3},
        {"BracketLeft", VK_OEM_4},
        {"BracketRight", VK_OEM_6},
        {"Minus", VK_OEM_MINUS},
        {"Equal", VK_OEM_PLUS},
        {"PrintScreen", VK_SNAPSHOT},
        {"ScrollLock", VK_SCROLL},
        {"Pause", VK_PAUSE},
        {"ContextMenu", VK_APPS},
        {"NumpadAdd", VK_ADD},
        {"NumpadSubtract", VK_SUBTRACT},
        {"NumpadMultiply", VK_MULTIPLY},
        {"NumpadDivide", VK_DIVIDE},
        {"NumpadDecimal", VK_DECIMAL},
        {"NumpadEnter", VK_RETURN},
        {"AudioVolumeUp", VK_VOLUME_UP},
        {"AudioVolumeDown", VK_VOLUME_DOWN},
        {"AudioVolumeMute", VK_VOLUME_MUTE},
        {"MediaPlayPause", VK_MEDIA_PLAY_PAUSE},
        {"MediaStop", VK_MEDIA_STOP},
        {"MediaTrackNext", VK_MEDIA_NEXT_TRACK},
        {"MediaTrackPrevious", VK_MEDIA_PREV_TRACK},
    };
    auto it = named.find(code);
    return it == named.end() ? 0 : it->second;
}

UINT modifier_flags(const Modifiers& modifiers) {
    UINT flags = MOD_NOREPEAT;
    if (modifiers.control) flags |= MOD_CONTROL;
    if (modifiers.alt) flags |= MOD_ALT;
    if (modifiers.shift) flags |= MOD_SHIFT;
    if (modifiers.super) flags |= MOD_WIN;
    return flags;
}

class Win32HotkeyService : public HotkeyService {
public:
    Win32HotkeyService(PostToLoop post, HotkeyHandler handler) : post_(std::move(post)), handler_(std::move(handler)) {
        auto thread =
            windows::MessageThread::start(L"PenwickHotkeys", [this](HWND window, UINT message, WPARAM wparam, LPARAM) {
                if (message == WM_HOTKEY) return on_hotkey(window, static_cast<int>(wparam)), true;
                if (message == WM_TIMER) return on_timer(window, static_cast<int>(wparam)), true;
                return false;
            });
        if (thread)
            thread_ = std::move(*thread);
        else
            open_error_ = thread.error();
    }

    ~Win32HotkeyService() override {
        if (!thread_) return;
        thread_->run([&] {
            for (const auto& [id, hotkey] : hotkeys_) UnregisterHotKey(thread_->window(), id);
        });
        thread_.reset();
    }

    Result<void> register_hotkey(std::string_view text) override {
        auto parsed = parse_accelerator(text);
        if (!parsed) return fail(parsed.error());
        const UINT key = virtual_key(parsed->code);
        if (!key)
            return fail("Invalid hotkey " + single_quoted(text) + ": the key " + single_quoted(parsed->code) +
                        " has no virtual-key code");
        if (!thread_) return fail("Global hotkeys are unavailable: " + open_error_);
        const UINT modifiers = modifier_flags(parsed->modifiers);
        Result<void> result;
        thread_->run([&] {
            std::lock_guard lock(mutex_);
            for (const auto& [id, hotkey] : hotkeys_) {
                if (hotkey.key == key && hotkey.modifiers == modifiers) {
                    result = fail("The hotkey " + single_quoted(text) + " is already registered");
                    return;
                }
            }
            const int id = next_id_++;
            if (!RegisterHotKey(thread_->window(), id, modifiers, key)) {
                const DWORD error = GetLastError();
                if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
                    result = fail("The hotkey " + single_quoted(text) + " is already in use by another application");
                else
                    result =
                        fail("The hotkey " + single_quoted(text) + " could not be registered: " + windows::error_text(error));
                return;
            }
            hotkeys_[id] = {std::string(text), key, modifiers, false};
        });
        return result;
    }

    Result<void> unregister_hotkey(std::string_view text) override {
        auto parsed = parse_accelerator(text);
        if (!parsed) return fail(parsed.error());
        if (!thread_) return fail("Global hotkeys are unavailable: " + open_error_);
        const UINT key = virtual_key(parsed->code);
        const UINT modifiers = modifier_flags(parsed->modifiers);
        Result<void> result = fail("The hotkey " + single_quoted(text) + " is not registered");
        thread_->run([&] {
            std::lock_guard lock(mutex_);
            for (auto it = hotkeys_.begin(); it != hotkeys_.end(); ++it) {
                if (it->second.key != key || it->second.modifiers != modifiers) continue;
                UnregisterHotKey(thread_->window(), it->first);
                KillTimer(thread_->window(), static_cast<UINT_PTR>(it->first));
                hotkeys_.erase(it);
                result = {};
                return;
            }
        });
        return result;
    }

    void set_handler(HotkeyHandler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

private:
    struct Hotkey {
        std::string text;
        UINT key;
        UINT modifiers;
        bool down;
    };

    void on_hotkey(HWND window, int id) {
        std::unique_lock lock(mutex_);
        auto it = hotkeys_.find(id);
        if (it == hotkeys_.end() || it->second.down) return;
        it->second.down = true;
        SetTimer(window, static_cast<UINT_PTR>(id), RELEASE_POLL_MS, nullptr);
        deliver(lock, it->second.text, HotkeyState::Pressed);
    }

    void on_timer(HWND window, int id) {
        std::unique_lock lock(mutex_);
        auto it = hotkeys_.find(id);
        if (it == hotkeys_.end()) return (void)KillTimer(window, static_cast<UINT_PTR>(id));
        if (GetAsyncKeyState(static_cast<int>(it->second.key)) & 0x8000) return;
        KillTimer(window, static_cast<UINT_PTR>(id));
        it->second.down = false;
        deliver(lock, it->second.text, HotkeyState::Released);
    }

    // Hands the event to the event loop. The lock is let go first: a handler
    // run at once may register or unregister hotkeys itself.
    void deliver(std::unique_lock<std::mutex>& lock, std::string text, HotkeyState state) {
        HotkeyHandler handler = handler_;
        lock.unlock();
        if (!handler || !post_) return;
        post_([handler = std::move(handler), event = HotkeyEvent{std::move(text), state}] { handler(event); });
    }

    PostToLoop post_;
    std::mutex mutex_;  // guards handler_ and hotkeys_
    HotkeyHandler handler_;
    std::map<int, Hotkey> hotkeys_;
    int next_id_ = 1;
    std::unique_ptr<windows::MessageThread> thread_;
    std::string open_error_;
};

}  // namespace

std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop post, HotkeyHandler handler) {
    return std::make_unique<Win32HotkeyService>(std::move(post), std::move(handler));
}

}  // namespace penwick::platform
