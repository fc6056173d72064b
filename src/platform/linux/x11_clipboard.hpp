#pragma once
// The CLIPBOARD selection of the X server.
//
// Each instance has its own Display connection and a thread that owns it: the
// thread runs every operation and, while the instance owns the clipboard,
// answers other clients' requests for the content (large data in INCR
// chunks). XFixes tells it when another client takes the clipboard.
#include <chrono>
#include <memory>

#include "platform/clipboard.hpp"

namespace penwick::platform {

struct X11ClipboardOptions {
    // How long one request to the clipboard's owner may stay unanswered.
    std::chrono::milliseconds request_timeout{1000};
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
    Result<void> restore(const ClipboardContent& content) override;
    Result<void> clear() override;

    // Whether this instance currently owns the clipboard.
    bool owns_clipboard();

    struct Impl;

private:
    explicit X11Clipboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace penwick::platform
