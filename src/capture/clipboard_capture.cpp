#include "capture/clipboard_capture.hpp"

#include <array>
#include <optional>
#include <thread>
#include <utility>

#include "base/white_space.hpp"

namespace penwick::capture {

std::mutex COPY_KEYS_LOCK;
std::mutex CAPTURE_LOCK;

namespace {

using platform::Key;
using platform::KeyAction;

// Modifiers and keys the user may still hold from the hotkey go up first, so
// the application sees a plain Ctrl+C.
constexpr std::array<std::pair<Key, KeyAction>, 8> COPY_KEYS = {{
    {Key::Control, KeyAction::Release},
    {Key::Alt, KeyAction::Release},
    {Key::Shift, KeyAction::Release},
    {Key::Space, KeyAction::Release},
    {Key::Tab, KeyAction::Release},
    {Key::Control, KeyAction::Press},
    {Key::C, KeyAction::Click},
    {Key::Control, KeyAction::Release},
}};

// The source has been sent the hotkey's release by now, but no event says it
// has handled it; copy keys that arrive first can merge with the hotkey's
// modifiers there. A short fixed wait is the one honest bound.
constexpr std::chrono::milliseconds BEFORE_KEYS{50};

Result<void> send_copy_keys(platform::KeySender& sender) {
    std::lock_guard lock(COPY_KEYS_LOCK);
    for (const auto& [key, action] : COPY_KEYS) {
        if (auto sent = sender.send(key, action); !sent) return sent;
    }
    return {};
}

std::optional<platform::FocusedWindow> focused(const CaptureDevices& devices) {
    if (!devices.focused_window) return std::nullopt;
    auto window = devices.focused_window();
    if (!window) return std::nullopt;
    return *window;
}

// The clipboard road, with the capture lock held.
Result<std::string> copy_through_clipboard(const CaptureDevices& devices) {
    auto sender = devices.key_sender();
    if (!sender) return fail(sender.error());
    auto opened = devices.clipboard();
    if (!opened) return fail(opened.error());
    platform::Clipboard& clipboard = **opened;

    // Everything the clipboard offers. What cannot be saved cannot be put
    // back: the capture ends before the clipboard is touched.
    auto saved = clipboard.save();
    if (!saved) return fail(saved.error());

    // Marked for clipboard managers: this emptied clipboard is no copy of the user's.
    if (auto emptied = clipboard.write_transient_text(""); !emptied) return fail(emptied.error());
    devices.sleep(BEFORE_KEYS);

    if (auto keys = send_copy_keys(**sender); !keys) {
        // Let go of any key still held before anything else, then give the
        // user's clipboard back: emptying it must not outlive the capture.
        sender->reset();
        (void)clipboard.restore(*saved);
        return fail(keys.error());
    }

    // Read as soon as the copy lands; nothing selected ends at the bound.
    auto landed = clipboard.wait_for_other_owner(COPY_WAIT);
    const bool copy_seen = landed && *landed;
    auto copied = copy_seen ? clipboard.read_text() : Result<std::string>(fail("Nothing was copied"));

    // A copy not seen may still come, after the restore: the restore then
    // stays guarded for a while and puts the user's content back over it.
    auto restored = copy_seen ? clipboard.restore(*saved) : clipboard.restore_guarded(*saved, LATE_COPY_GUARD);
    if (!restored) return fail(restored.error());
    if (!copied || is_blank(*copied)) return std::string();
    return std::move(*copied);
}

// The clipboard road for the focused `window`. Where Ctrl+C is a command (a
// terminal's interrupt, Emacs's prefix, vim's leaving insert mode) the
// program gets no keys and the answer is the empty text.
Result<std::string> copy_unless_a_command(const CaptureDevices& devices,
                                          const std::optional<platform::FocusedWindow>& window) {
    if (window && platform::copy_key_is_a_command(*window)) return std::string();
    std::lock_guard whole_capture(CAPTURE_LOCK);
    return copy_through_clipboard(devices);
}

}  // namespace

CaptureDevices CaptureDevices::system() {
    return {
        .clipboard = [] { return platform::system_clipboard(); },
        .key_sender = [] { return platform::open_key_sender(); },
        .sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); },
        .focused_window = [] { return platform::focused_window(); },
        .read_primary = [] { return platform::read_primary_selection(); },
        .accessible_selection =
            [](const platform::FocusedWindow& window) {
                return platform::accessible_selection(window, platform::ACCESSIBLE_ANSWER_BOUND);
            },
    };
}

Result<std::string> copy_selected_text() { return copy_selected_text(CaptureDevices::system()); }

Result<std::string> copy_selected_text(const CaptureDevices& devices) {
    return copy_unless_a_command(devices, focused(devices));
}

Result<CapturedText> capture_selected_text() { return capture_selected_text(CaptureDevices::system()); }

Result<CapturedText> capture_selected_text(const CaptureDevices& devices) {
    const auto window = focused(devices);
    const bool keys_are_commands = window && platform::copy_key_is_a_command(*window);
    const std::string window_id = window ? window->id : std::string();

    if (devices.accessible_selection) {
        auto answer = devices.accessible_selection(window.value_or(platform::FocusedWindow{}));
        if (answer) {
            const bool blank = is_blank(answer->text);
            // A replacement goes back by the paste keys into the window the
            // text came from: none where keys are commands or the window has no name.
            const bool editable = answer->editable && !blank && !keys_are_commands && !window_id.empty();
            std::string paste_target = window_id;
            if (!window_id.empty() && !answer->place.empty()) paste_target += " " + answer->place;
            return CapturedText{blank ? std::string() : std::move(answer->text), CaptureSource::Accessibility, editable,
                                std::move(paste_target)};
        }
    }
    if (keys_are_commands) {
        CapturedText primary{{}, CaptureSource::Primary, false, window_id};
        if (window->owns_primary && devices.read_primary) {
            auto selected = devices.read_primary();
            if (selected && !is_blank(*selected)) primary.text = std::move(*selected);
        }
        return primary;
    }
    auto copied = copy_unless_a_command(devices, window);
    if (!copied) return fail(copied.error());
    return CapturedText{std::move(*copied), CaptureSource::Clipboard, false, window_id};
}

Result<std::string> capture_via_clipboard() { return copy_selected_text(); }

Result<std::string> capture_via_clipboard(const CaptureDevices& devices) { return copy_selected_text(devices); }

}  // namespace penwick::capture
