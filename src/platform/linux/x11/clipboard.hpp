#pragma once
// The CLIPBOARD selection of the X server.
//
// Each instance has its own Xlib connection on an X worker of its own
// (../descriptor_worker.hpp): the worker's thread runs every operation and, while the
// instance owns the clipboard, answers other clients' requests for the
// content (large data in INCR chunks). XFixes tells it when another client
// takes the clipboard. The parts: the connection (selection_connection), the
// owner side (selection_owner), the reader side (selection_reader), the guard
// after a restore (restore_guard), the loan to one paste (paste_offer) and the
// hand-off to the clipboard manager (manager_handoff).
#include <chrono>
#include <memory>

#include "platform/clipboard.hpp"

namespace penwick::platform::x11 {

struct X11ClipboardOptions {
    // The X display to connect to; none means the one DISPLAY names.
    const char* display = nullptr;
    // The selection this instance works on: "CLIPBOARD", or "PRIMARY" (the
    // text selected right now in the application that owns it).
    const char* selection = "CLIPBOARD";
    // How long one request to the clipboard's owner may stay unanswered. Each
    // format of a save gets its own wait, so a slow format costs only itself.
    std::chrono::milliseconds request_timeout{2000};
    // How long a whole save may take; past it the save fails (nothing is
    // emptied then) rather than answer a content with formats missing.
    std::chrono::milliseconds save_budget{8000};
    // How long an INCR transfer to another client may stall before it is dropped.
    std::chrono::milliseconds transfer_timeout{5000};
};

class X11Clipboard : public Clipboard {
public:
    static Result<std::shared_ptr<X11Clipboard>> open(X11ClipboardOptions options = {});
    ~X11Clipboard() override;  // stops serving: the content it owned is gone

    Result<ClipboardContent> save() override;
    Result<std::string> read_text() override;
    Result<void> write_text(std::string_view text) override;
    Result<void> write_transient_text(std::string_view text) override;
    Result<void> restore(const ClipboardContent& content) override;
    Result<void> clear() override;
    Result<bool> wait_for_other_owner(std::chrono::milliseconds bound) override;
    Result<void> restore_guarded(const ClipboardContent& content, std::chrono::milliseconds guard) override;
    Result<void> offer_for_paste(std::string_view text, const ClipboardContent& earlier,
                                 std::chrono::milliseconds bound) override;

    // Asks the running clipboard manager (the owner of CLIPBOARD_MANAGER) to
    // keep every format this instance owns (a SAVE_TARGETS conversion), and
    // serves its requests until it answers or `bound` passes. Succeeds at
    // once when there is nothing to hand over (transient text is not meant
    // to outlive the program); fails when no manager runs, none answers in
    // time, or it refuses.
    Result<void> hand_to_manager(std::chrono::milliseconds bound);

    // Whether this instance currently owns the clipboard.
    bool owns_clipboard();

    struct Impl;

private:
    explicit X11Clipboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace penwick::platform::x11
