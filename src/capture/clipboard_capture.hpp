#pragma once
// The capture of the selected text. First the accessibility answer: the
// focused control's selection as the desktop's accessibility service reads it
// (no keys, no clipboard traffic); when it answers, its answer is final, also
// when it says that nothing is selected. Without one, the programs where
// Ctrl+C is a command (terminals, Emacs, vim; platform/copy_key_programs.hpp)
// get no key at all: their own selection (X11's PRIMARY) is the only way to
// read them. Everything else goes through the clipboard: save what the
// clipboard holds, empty it, press Ctrl+C in the focused application, wait for
// its copy, read it and put the saved content back.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"
#include "capture/text_source.hpp"
#include "platform/accessibility.hpp"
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
    // The accessibility answer for the focused window; a failure is "no answer".
    std::function<Result<platform::AccessibleSelection>(const platform::FocusedWindow&)> accessible_selection;

    static CaptureDevices system();
};

// Where a captured text came from.
enum class CaptureSource {
    Accessibility,  // the accessibility answer: the focused control's selection
    Primary,        // X11's PRIMARY, the selection a program where Ctrl+C is a command last made
    Clipboard,      // the simulated copy
};

struct CapturedText {
    std::string text;  // empty when nothing usable was captured
    CaptureSource source = CaptureSource::Clipboard;
    // Whether the source takes a replacement: only an accessibility answer
    // says so, and only where the paste keys may go and the window can be found again.
    bool editable = false;
    // Where a replacement goes back to: the focused window the text came
    // from (platform::FocusedWindow::id), then, after a space, the place of
    // the selection in its control (platform::AccessibleSelection::place)
    // when there is one; empty when the window cannot be named.
    std::string paste_target;
};

// The text the focused application copied, or the empty text when it copied
// nothing but white space (the text itself is never trimmed). In a terminal
// emulator nothing is sent and the answer is the empty text. Blocks for at
// least 50 ms. Fails before touching anything when the clipboard cannot be
// saved or emptied, when a key event is refused, or when the restore fails.
Result<std::string> copy_selected_text();
Result<std::string> copy_selected_text(const CaptureDevices& devices);

// The accessibility answer, else PRIMARY in a program where Ctrl+C is a
// command, else copy_selected_text. Fails only when the clipboard road fails.
Result<CapturedText> capture_selected_text();
Result<CapturedText> capture_selected_text(const CaptureDevices& devices);

// copy_selected_text with its failure as its display text.
Result<std::string> capture_via_clipboard();
Result<std::string> capture_via_clipboard(const CaptureDevices& devices);

}  // namespace penwick::capture
