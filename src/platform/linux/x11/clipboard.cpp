#include "platform/linux/x11/clipboard.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <mutex>

#include "platform/linux/x11/backend.hpp"
#include "platform/linux/x11/manager_handoff.hpp"
#include "platform/linux/x11/paste_offer.hpp"
#include "platform/linux/x11/restore_guard.hpp"
#include "platform/linux/x11/selection_connection.hpp"
#include "platform/linux/x11/selection_owner.hpp"
#include "platform/linux/x11/selection_reader.hpp"
#include "platform/linux/descriptor_worker.hpp"

namespace penwick::platform::x11 {

// The parts of one clipboard instance, all used on its worker's thread: the
// connection, the owner side, the reader side, the guard after a restore and
// the loan to one paste.
// The events no wait is waiting for come here and go to the part they concern.
struct X11Clipboard::Impl final : WorkerConnection, EventSink {
    std::unique_ptr<SelectionConnection> connection;
    SelectionOwner owner;
    SelectionReader reader;
    RestoreGuard guard;
    PasteOffer paste;
    // What is owned now came from write_transient_text.
    bool transient = false;
    Worker worker{{.closed = "The clipboard connection is closed",
                   .lost = "The clipboard is unavailable: the connection to the X display was lost"}};

    Impl(std::unique_ptr<SelectionConnection> opened, const X11ClipboardOptions& options)
        : connection(std::move(opened)),
          owner(*connection, options.transfer_timeout),
          reader(*connection, owner, options.request_timeout, options.save_budget),
          guard(*connection, owner),
          paste(*connection, owner) {
        connection->set_sink(this);
    }

    ~Impl() override { worker.stop(); }

    // ---- the worker's connection ----

    int descriptor() const override { return ConnectionNumber(connection->display()); }
    bool lost() const override { return connection->lost(); }
    void serve_events() override {
        connection->serve_queued();
        owner.expire_transfers();
        end_loan_in_time();
    }
    bool events_queued() override { return XEventsQueued(connection->display(), QueuedAlready) > 0; }
    std::optional<std::chrono::milliseconds> sleep_bound() override {
        // Stalled transfers are dropped, and a paste's loan ends, even when
        // nothing else happens.
        std::optional<std::chrono::milliseconds> bound = paste.time_left();
        if (owner.transferring())
            bound = std::min(bound.value_or(std::chrono::milliseconds(250)), std::chrono::milliseconds(250));
        return bound;
    }
    void finish() override {
        // Xlib keeps a lost connection locked to this thread: it is closed here.
        if (connection->lost()) connection->close();
    }

    // ---- events ----

    void handle(const XEvent& event) override {
        const Window window = connection->window();
        switch (event.type) {
            case SelectionRequest:
                owner.serve(event.xselectionrequest);
                paste.served(event.xselectionrequest);
                return;
            case SelectionClear:
                if (event.xselectionclear.window == window &&
                    event.xselectionclear.selection == connection->atoms().selection)
                    selection_lost();
                return;
            case PropertyNotify:
                if (event.xproperty.state == PropertyDelete) owner.continue_transfer(event.xproperty);
                return;
            case DestroyNotify:
                guard.window_destroyed(event.xdestroywindow.window);
                return;
            default:
                break;
        }
        if (event.type == connection->xfixes_selection_notify()) {
            const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (change.selection == connection->atoms().selection && change.owner != window) selection_lost();
        }
    }

    void tick() override {
        owner.expire_transfers();
        end_loan_in_time();
    }

    // Another client took the selection (or it was emptied).
    void selection_lost() {
        owner.drop();
        paste.disarm();
        guard.selection_lost();
    }

    // ---- the operations, run on the worker's thread ----

    Result<void> write_text(std::string_view text) { return put_back(owner.items_of_text(text)); }

    Result<void> write_transient_text(std::string_view text) {
        auto written = put_back(owner.items_of_transient_text(text));
        transient = written.has_value();
        return written;
    }

    // The lent text is transient: clipboard managers keep it out of their history.
    Result<void> offer_for_paste(std::string_view text, const ClipboardContent& earlier,
                                 std::chrono::milliseconds bound) {
        auto items = owner.items_of(earlier);
        if (!items) return fail(items.error());
        if (auto written = write_transient_text(text); !written) return written;
        paste.arm(std::move(*items), bound);
        return {};
    }

    // The loan ends when its time has come; what comes back is the user's.
    void end_loan_in_time() {
        if (paste.tick()) transient = false;
    }

    // Takes the selection with `items`, or empties it when there are none.
    Result<void> put_back(std::vector<Item> items) {
        guard.disarm();
        paste.disarm();
        transient = false;
        if (items.empty()) return owner.release();
        return owner.take(std::move(items));
    }

    Result<void> restore(const ClipboardContent& content) {
        auto items = owner.items_of(content);
        if (!items) return fail(items.error());
        return put_back(std::move(*items));
    }

    Result<void> restore_guarded(const ClipboardContent& content, std::chrono::milliseconds duration) {
        auto items = owner.items_of(content);
        if (!items) return fail(items.error());
        if (auto restored = put_back(*items); !restored) return restored;
        guard.arm(std::move(*items), duration);
        return {};
    }

    Result<void> clear() { return put_back({}); }

    Result<void> hand_to_manager(std::chrono::milliseconds bound) {
        if (transient && owner.owns()) return {};
        return x11::hand_to_manager(*connection, owner, guard, bound);
    }

    Result<bool> wait_for_other_owner(std::chrono::milliseconds bound) {
        const bool taken = connection->serve_until(Clock::now() + bound, [this] { return !owner.owns(); });
        if (taken) return true;
        // Without XFixes a release to None sends no event to us; ask.
        return connection->selection_owner() != connection->window();
    }

    Result<bool> owns_selection() { return owner.owns() && connection->selection_owner() == connection->window(); }
};

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Clipboard::~X11Clipboard() = default;

Result<std::shared_ptr<X11Clipboard>> X11Clipboard::open(X11ClipboardOptions options) {
    auto connection = SelectionConnection::open(options.display, options.selection, options.request_timeout);
    if (!connection) return fail(connection.error());
    auto impl = std::make_unique<Impl>(std::move(*connection), options);
    if (auto started = impl->worker.start(*impl); !started) return fail("The clipboard cannot run: " + started.error());
    return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

Result<ClipboardContent> X11Clipboard::save() {
    return impl_->worker.call<ClipboardContent>([this] { return impl_->reader.save(); });
}

Result<std::string> X11Clipboard::read_text() {
    return impl_->worker.call<std::string>([this] { return impl_->reader.read_text(); });
}

Result<void> X11Clipboard::write_text(std::string_view text) {
    return impl_->worker.call<void>([this, text] { return impl_->write_text(text); });
}

Result<void> X11Clipboard::write_transient_text(std::string_view text) {
    return impl_->worker.call<void>([this, text] { return impl_->write_transient_text(text); });
}

Result<void> X11Clipboard::restore(const ClipboardContent& content) {
    return impl_->worker.call<void>([this, &content] { return impl_->restore(content); });
}

Result<bool> X11Clipboard::wait_for_other_owner(std::chrono::milliseconds bound) {
    return impl_->worker.call<bool>([this, bound] { return impl_->wait_for_other_owner(bound); });
}

Result<void> X11Clipboard::restore_guarded(const ClipboardContent& content, std::chrono::milliseconds guard) {
    return impl_->worker.call<void>([this, &content, guard] { return impl_->restore_guarded(content, guard); });
}

Result<void> X11Clipboard::offer_for_paste(std::string_view text, const ClipboardContent& earlier,
                                           std::chrono::milliseconds bound) {
    return impl_->worker.call<void>(
        [this, text, &earlier, bound] { return impl_->offer_for_paste(text, earlier, bound); });
}

Result<void> X11Clipboard::hand_to_manager(std::chrono::milliseconds bound) {
    return impl_->worker.call<void>([this, bound] { return impl_->hand_to_manager(bound); });
}

Result<void> X11Clipboard::clear() {
    return impl_->worker.call<void>([this] { return impl_->clear(); });
}

bool X11Clipboard::owns_clipboard() {
    return impl_->worker.call<bool>([this] { return impl_->owns_selection(); }).value_or(false);
}

namespace {

std::mutex system_clipboard_mutex;
// Kept for the life of the process: what it restored stays served.
std::shared_ptr<X11Clipboard>* system_instance = nullptr;

}  // namespace

Result<std::shared_ptr<Clipboard>> system_clipboard() {
    std::lock_guard lock(system_clipboard_mutex);
    if (!system_instance) {
        auto opened = X11Clipboard::open();
        if (!opened) return fail(opened.error());
        system_instance = new std::shared_ptr<X11Clipboard>(std::move(*opened));
    }
    return std::shared_ptr<Clipboard>(*system_instance);
}

Result<std::string> read_primary_selection() {
    static std::mutex mutex;
    static std::shared_ptr<X11Clipboard>* primary = nullptr;
    std::shared_ptr<X11Clipboard> reader;
    {
        std::lock_guard lock(mutex);
        if (!primary) {
            // The owner is the application in front: it answers at once or not at all.
            auto opened =
                X11Clipboard::open({.selection = "PRIMARY", .request_timeout = std::chrono::milliseconds(500)});
            if (!opened) return fail(opened.error());
            primary = new std::shared_ptr<X11Clipboard>(std::move(*opened));
        }
        reader = *primary;
    }
    return reader->read_text();
}

void hand_clipboard_to_manager() {
    std::shared_ptr<X11Clipboard> clipboard;
    {
        std::lock_guard lock(system_clipboard_mutex);
        if (!system_instance) return;
        clipboard = *system_instance;
    }
    (void)clipboard->hand_to_manager(std::chrono::seconds(2));
}

}  // namespace penwick::platform::x11
