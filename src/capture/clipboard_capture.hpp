#pragma once
// The capture of the selected text through the clipboard: save what the
// clipboard holds, empty it, press Ctrl+C in the focused application, read
// what it copied and put the saved content back.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"
#include "platform/clipboard.hpp"
#include "platform/key_sender.hpp"

namespace penwick::capture {

// Held by a capture only while it sends its key events, so the key events of
// concurrent captures never interleave.
extern std::mutex COPY_KEYS_LOCK;

// What a capture works with; `system()` is the real clipboard and keyboard.
struct CaptureDevices {
    std::function<Result<std::shared_ptr<platform::Clipboard>>()> clipboard;
    std::function<Result<std::unique_ptr<platform::KeySender>>()> key_sender;
    std::function<void(std::chrono::milliseconds)> sleep;

    static CaptureDevices system();
};

// The text the focused application copied, or the empty text when it copied
// nothing but white space (the text itself is never trimmed). Blocks for at
// least 150 ms. Fails when the clipboard cannot be emptied (nothing else is
// done then), when a key event is refused, or when the restore fails.
Result<std::string> copy_selected_text();
Result<std::string> copy_selected_text(const CaptureDevices& devices);

// copy_selected_text with its failure as its display text.
Result<std::string> capture_via_clipboard();
Result<std::string> capture_via_clipboard(const CaptureDevices& devices);

}  // namespace penwick::capture
