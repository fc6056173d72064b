#include "capture/clipboard_capture.hpp"

#include <array>
#include <thread>
#include <utility>

#include "base/white_space.hpp"

namespace penwick::capture {

std::mutex COPY_KEYS_LOCK;

namespace {

using platform::Key;
using platform::KeyAction;

// Modifiers and keys the user may still hold from the hotkey go up first, so
// the application sees a plain Ctrl+C.
constexpr std::array<std::pair<Key, KeyAction>, 8> kCopyKeys = {{
    {Key::Control, KeyAction::Release},
    {Key::Alt, KeyAction::Release},
    {Key::Shift, KeyAction::Release},
    {Key::Space, KeyAction::Release},
    {Key::Tab, KeyAction::Release},
    {Key::Control, KeyAction::Press},
    {Key::C, KeyAction::Click},
    {Key::Control, KeyAction::Release},
}};

constexpr std::chrono::milliseconds kBeforeKeys{50};
constexpr std::chrono::milliseconds kAfterKeys{100};

Result<void> send_copy_keys(platform::KeySender& sender) {
    std::lock_guard lock(COPY_KEYS_LOCK);
    for (const auto& [key, action] : kCopyKeys) {
        if (auto sent = sender.send(key, action); !sent) return sent;
    }
    return {};
}

}  // namespace

CaptureDevices CaptureDevices::system() {
    return {
        .clipboard = [] { return platform::system_clipboard(); },
        .key_sender = [] { return platform::open_key_sender(); },
        .sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); },
    };
}

Result<std::string> copy_selected_text() { return copy_selected_text(CaptureDevices::system()); }

Result<std::string> copy_selected_text(const CaptureDevices& devices) {
    auto sender = devices.key_sender();
    if (!sender) return fail(sender.error());
    auto opened = devices.clipboard();
    if (!opened) return fail(opened.error());
    platform::Clipboard& clipboard = **opened;

    // Everything the clipboard offers; a failed save counts as an empty clipboard.
    const platform::ClipboardContent saved = clipboard.save().value_or(platform::ClipboardContent{});

    if (auto emptied = clipboard.write_text(""); !emptied) return fail(emptied.error());
    devices.sleep(kBeforeKeys);

    if (auto keys = send_copy_keys(**sender); !keys) {
        // Let go of any key still held before anything else, then give the
        // user's clipboard back: emptying it must not outlive the capture.
        sender->reset();
        (void)clipboard.restore(saved);
        return fail(keys.error());
    }
    devices.sleep(kAfterKeys);

    auto copied = clipboard.read_text();
    if (auto restored = clipboard.restore(saved); !restored) return fail(restored.error());
    if (!copied || is_blank(*copied)) return std::string();
    return std::move(*copied);
}

Result<std::string> capture_via_clipboard() { return copy_selected_text(); }

Result<std::string> capture_via_clipboard(const CaptureDevices& devices) { return copy_selected_text(devices); }

}  // namespace penwick::capture
