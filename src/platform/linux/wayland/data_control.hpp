#pragma once
// The clipboard and the primary selection of a Wayland seat, through the
// data-control protocol (ext-data-control-v1, else wlr-data-control-
// unstable-v1): read, saved, written and put back without a surface of
// ours and without the keyboard focus, as a clipboard manager does.
//
// A selection's content is a list of MIME types, each read through a pipe
// from the program that offers it; each format of a save gets its own wait,
// and the whole save a bound, so a slow program costs only time. What this
// process offers is served on threads of their own, so a reader that is slow
// to take it holds up nothing else.
//
// One device serves both selections of the backend's connection
// (connection.hpp); each DataControlClipboard is one selection of it.
#include <chrono>
#include <memory>
#include <optional>

#include "platform/clipboard.hpp"
#include "platform/linux/wayland/connection.hpp"

namespace penwick::platform::wayland {

enum class Selection { Clipboard, Primary };

struct DataControlOptions {
    // How long one format may take to arrive from its owner.
    std::chrono::milliseconds format_timeout{2000};
    // How long a whole save may take; past it the save fails (nothing is
    // emptied then) rather than answer a content with formats missing.
    std::chrono::milliseconds save_budget{8000};
};

class DataControlClipboard final : public Clipboard {
public:
    // Fails when the compositor offers no data-control protocol or no seat
    // (or, for the primary selection, a data control without it).
    static Result<std::shared_ptr<DataControlClipboard>> open(std::shared_ptr<Connection> connection,
                                                              Selection selection, DataControlOptions options = {});
    ~DataControlClipboard() override;

    Result<ClipboardContent> save() override;
    Result<std::string> read_text() override;
    Result<void> write_text(std::string_view text) override;
    Result<void> write_transient_text(std::string_view text) override;
    Result<void> restore(const ClipboardContent& content) override;
    Result<void> clear() override;
    Result<bool> wait_for_other_owner(std::chrono::milliseconds bound) override;
    // Wayland does not say which program took a selection: within the guard,
    // the first program to take it is taken for the late copy and the
    // content goes back over it (the user copies nothing that quickly).
    Result<void> restore_guarded(const ClipboardContent& content, std::chrono::milliseconds guard) override;
    // The text goes back to `earlier` once a program has read it (the paste
    // that follows), or when `bound` passes unread; a copy another program
    // makes meanwhile ends the loan.
    Result<void> offer_for_paste(std::string_view text, const ClipboardContent& earlier,
                                 std::chrono::milliseconds bound) override;

    class Device;

private:
    DataControlClipboard(std::shared_ptr<Device> device, Selection selection, DataControlOptions options)
        : device_(std::move(device)), selection_(selection), options_(options) {}
    // Owns the selection with `content`, ending a guard.
    Result<void> own(std::shared_ptr<const ClipboardContent> content);
    std::shared_ptr<Device> device_;
    Selection selection_;
    DataControlOptions options_;
};

// When the seat's primary selection last changed hands since the device on
// `connection` began (opening it at the first call), as seen on that
// connection; none while it has not. Only the program with the keyboard
// focus can set the primary selection (a clipboard manager aside), so a
// change after a window was activated is that window's selection.
std::optional<std::chrono::steady_clock::time_point> primary_changed_at(const std::shared_ptr<Connection>& connection);

}  // namespace penwick::platform::wayland
