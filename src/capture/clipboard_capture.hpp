#pragma once
// The capture of the selected text. Where the system offers the focused
// application's selection directly (X11's PRIMARY, owned by that
// application), it is read from there: no keys, no clipboard traffic.
// Otherwise through the clipboard: save what the clipboard holds, empty it,
// press Ctrl+C in the focused application, wait for its copy, read it and put
// the saved content back. Terminal emulators never get the Ctrl+C (it would
// interrupt their command).
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"
#include "capture/text_source.hpp"
#include "platform/clipboard.hpp"
#include "platform/copy_key_programs.hpp"
#include "platform/focused_window.hpp"
#include "platform/key_sender.hpp"

namespace penwick::capture {

// Held by a capture only while it sends its key events, so the key events of
// concurrent captures never interleave.
extern std::mutex COPY_KEYS_LOCK;

// Held by a capture from its save to its restore: two captures of the
// clipboard never interleave, so a second one cannot save the first one's
// emptied or copied clipboard as the user's content.
extern std::mutex CAPTURE_LOCK;

// How long the capture waits for the focused application's copy to land.
inline constexpr std::chrono::milliseconds COPY_WAIT{400};
// How long after the restore a copy that lands too late is undone.
inline constexpr std::chrono::milliseconds LATE_COPY_GUARD{1500};

// What a capture works with; `system()` is the real clipboard and keyboard.
struct CaptureDevices {
    std::function<Result<std::shared_ptr<platform::Clipboard>>()> clipboard;
    std::function<Result<std::unique_ptr<platform::KeySender>>()> key_sender;
    std::function<void(std::chrono::milliseconds)> sleep;
    // The focused window; none (or a failure) when it cannot be told, and
    // the capture then goes through the clipboard as before.
    std::function<Result<platform::FocusedWindow>()> focused_window;
    TextSource read_primary;

    static CaptureDevices system();
};

// Where a captured text came from.
enum class CaptureSource {
    Selection,  // read directly from the focused application's selection
    Clipboard,  // the simulated copy
};

struct CapturedText {
    std::string text;  // empty when nothing usable was captured
    CaptureSource source = CaptureSource::Clipboard;
};

// The text the focused application copied, or the empty text when it copied
// nothing but white space (the text itself is never trimmed). In a terminal
// emulator nothing is sent and the answer is the empty text. Blocks for at
// least 50 ms. Fails before touching anything when the clipboard cannot be
// saved or emptied, when a key event is refused, or when the restore fails.
Result<std::string> copy_selected_text();
Result<std::string> copy_selected_text(const CaptureDevices& devices);

// The selection of the focused application when it offers one directly,
// else copy_selected_text.
Result<CapturedText> capture_selected_text();
Result<CapturedText> capture_selected_text(const CaptureDevices& devices);

// copy_selected_text with its failure as its display text.
Result<std::string> capture_via_clipboard();
Result<std::string> capture_via_clipboard(const CaptureDevices& devices);

}  // namespace penwick::capture
