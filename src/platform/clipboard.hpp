#pragma once
// The system clipboard: save everything it offers, write a text, read the
// text, and put saved content back.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace penwick::platform {

// One representation of the clipboard's content, as its owner offered it.
struct ClipboardFormat {
    std::string target;  // the format's name, e.g. "UTF8_STRING", "image/png", "text/uri-list"
    std::string type;    // the type the owner gave the data (usually the target itself)
    int format = 8;      // size of one unit of `data` in bits: 8, 16 or 32
    // The bytes as offered; 16- and 32-bit units are kept in host byte order.
    std::vector<std::uint8_t> data;

    bool operator==(const ClipboardFormat&) const = default;
};

// Everything the clipboard held; empty when it held nothing.
using ClipboardContent = std::vector<ClipboardFormat>;

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Every format the clipboard offers, each with its data. Formats that
    // exist only to describe or manipulate the selection (the list of formats,
    // time stamps, batch and delete requests) are not part of the content.
    virtual Result<ClipboardContent> save() = 0;

    // The clipboard's text; fails when it holds none.
    virtual Result<std::string> read_text() = 0;

    // Replaces the whole content with exactly this text.
    virtual Result<void> write_text(std::string_view text) = 0;

    // Replaces the whole content with this text, marked for clipboard
    // managers as not for their history, where the system has a convention
    // for that: for content this program holds on the clipboard only for a
    // moment (the capture's emptied clipboard, the text a paste-back pastes),
    // never for the user's own content or a copy the user asked for.
    virtual Result<void> write_transient_text(std::string_view text) = 0;

    // Replaces the whole content with `content`, byte for byte; an empty
    // content empties the clipboard.
    virtual Result<void> restore(const ClipboardContent& content) = 0;

    // Empties the clipboard.
    virtual Result<void> clear() = 0;

    // Waits until another application takes the clipboard from this one (the
    // copy has landed), at most `bound`. True when it did, false when the
    // bound passed first. This default just waits out the bound.
    virtual Result<bool> wait_for_other_owner(std::chrono::milliseconds bound);

    // restore(), and for `guard` afterwards the focused application (the
    // source of a capture) taking the clipboard, a copy that landed too late,
    // gets `content` put back over it; other applications' copies stay. The next write, restore or clear ends the
    // guard. This default only restores.
    virtual Result<void> restore_guarded(const ClipboardContent& content, std::chrono::milliseconds guard);

    // Lends the clipboard to one paste into the application that has the
    // keyboard focus: it holds `text` until that application has read it, or
    // `bound` has passed, and then `earlier` again. A copy another
    // application makes meanwhile stays. The text is transient (see
    // write_transient_text). Answers once the text is offered. This default
    // only writes the text.
    virtual Result<void> offer_for_paste(std::string_view text, const ClipboardContent& earlier,
                                         std::chrono::milliseconds bound);
};

// The process's connection to the system clipboard, opened on first use and
// kept for the life of the process: content written through it is served
// until another application takes the clipboard.
Result<std::shared_ptr<Clipboard>> system_clipboard();

// The selection of the application in front, where the system has one apart
// from the clipboard (X11's PRIMARY); fails where it has none.
Result<std::string> read_primary_selection();

// At exit: when this process still serves clipboard content, hands it to the
// desktop's clipboard manager so it outlives the process. Does nothing when
// the clipboard was never opened or no manager runs; bounded.
void hand_clipboard_to_manager();

}  // namespace penwick::platform
