#include "platform/linux/wayland/data_control.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/latin1.hpp"
#include "ext-data-control-v1-client.h"
#include "platform/threads.hpp"
#include "wlr-data-control-unstable-v1-client.h"

namespace penwick::platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// The text formats written, the best first (the X11 names are what programs
// reached through Xwayland ask for); read in the same order.
constexpr std::array<const char*, 4> UTF8_TEXT = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT"};
constexpr const char* LATIN1_TEXT = "STRING";
constexpr const char* NOT_FOR_HISTORY = "x-kde-passwordManagerHint";

// How long a reader may take to take what this process offers.
constexpr std::chrono::milliseconds SERVE_TIMEOUT{5000};
// How long after a read of a lent text the loan ends when no other read
// comes: a paste may read twice (GTK reads one format ahead, then the one
// it pastes).
constexpr std::chrono::milliseconds LOAN_AFTER_READ{500};

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Writes `data` to `fd` (then closes it) on a thread of its own, giving up
// when the reader takes nothing for SERVE_TIMEOUT; then runs `served`.
void serve(int fd, std::shared_ptr<const Bytes> data, std::function<void()> served = {}) {
    try {
        auto writer = start_thread([fd, data, served = std::move(served)] {
            std::size_t done = 0;
            while (done < data->size()) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, static_cast<int>(SERVE_TIMEOUT.count())) <= 0) break;
                const ssize_t wrote = ::write(fd, data->data() + done, data->size() - done);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) break;
                done += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
            if (served) served();
        });
        writer.detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

// Reads `fd` to its end (then closes it), until `deadline`.
Result<Bytes> read_all(int fd, Clock::time_point deadline) {
    Bytes data;
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) {
            ::close(fd);
            return fail("no answer");
        }
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            auto failure = system_error("read");
            ::close(fd);
            return fail(failure);
        }
        if (got == 0) break;
        data.insert(data.end(), buffer.begin(), buffer.begin() + got);
    }
    ::close(fd);
    return data;
}

bool well_formed(const ClipboardFormat& format) {
    if (format.target.empty() || format.type.empty()) return false;
    if (format.format == 8) return true;
    if (format.format == 16) return format.data.size() % 2 == 0;
    if (format.format == 32) return format.data.size() % 4 == 0;
    return false;
}

// The formats a text is offered in; transient text also carries the mark
// clipboard managers keep out of their history (KDE's, which wl-copy
// --sensitive and the managers of wlroots desktops share with X11).
std::shared_ptr<const ClipboardContent> text_content(std::string_view text, bool transient = false) {
    auto content = std::make_shared<ClipboardContent>();
    const Bytes utf8(text.begin(), text.end());
    for (const char* mime : UTF8_TEXT) content->push_back({mime, mime, 8, utf8});
    if (auto latin1 = utf8_to_latin1(text))
        content->push_back({LATIN1_TEXT, LATIN1_TEXT, 8, Bytes(latin1->begin(), latin1->end())});
    if (transient) content->push_back({NOT_FOR_HISTORY, NOT_FOR_HISTORY, 8, Bytes{'s', 'e', 'c', 'r', 'e', 't'}});
    return content;
}

// The two protocols are one protocol under two names; each is reached
// through its own generated functions.
struct Ext {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static Device* get_device(Manager* m, wl_seat* seat) {
        return ext_data_control_manager_v1_get_data_device(m, seat);
    }
    static Source* create_source(Manager* m) { return ext_data_control_manager_v1_create_data_source(m); }
    static void add(Device* d, const DeviceListener* l, void* data) {
        ext_data_control_device_v1_add_listener(d, l, data);
    }
    static void add(Source* s, const SourceListener* l, void* data) {
        ext_data_control_source_v1_add_listener(s, l, data);
    }
    static void add(Offer* o, const OfferListener* l, void* data) {
        ext_data_control_offer_v1_add_listener(o, l, data);
    }
    static void set_selection(Device* d, Source* s) { ext_data_control_device_v1_set_selection(d, s); }
    static void set_primary(Device* d, Source* s) { ext_data_control_device_v1_set_primary_selection(d, s); }
    static void offer(Source* s, const char* mime) { ext_data_control_source_v1_offer(s, mime); }
    static void destroy(Source* s) { ext_data_control_source_v1_destroy(s); }
    static void receive(Offer* o, const char* mime, int fd) { ext_data_control_offer_v1_receive(o, mime, fd); }
    static void destroy(Offer* o) { ext_data_control_offer_v1_destroy(o); }
    static void destroy(Device* d) { ext_data_control_device_v1_destroy(d); }
};

struct Wlr {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    static Device* get_device(Manager* m, wl_seat* seat) {
        return zwlr_data_control_manager_v1_get_data_device(m, seat);
    }
    static Source* create_source(Manager* m) { return zwlr_data_control_manager_v1_create_data_source(m); }
    static void add(Device* d, const DeviceListener* l, void* data) {
        zwlr_data_control_device_v1_add_listener(d, l, data);
    }
    static void add(Source* s, const SourceListener* l, void* data) {
        zwlr_data_control_source_v1_add_listener(s, l, data);
    }
    static void add(Offer* o, const OfferListener* l, void* data) {
        zwlr_data_control_offer_v1_add_listener(o, l, data);
    }
    static void set_selection(Device* d, Source* s) { zwlr_data_control_device_v1_set_selection(d, s); }
    static void set_primary(Device* d, Source* s) { zwlr_data_control_device_v1_set_primary_selection(d, s); }
    static void offer(Source* s, const char* mime) { zwlr_data_control_source_v1_offer(s, mime); }
    static void destroy(Source* s) { zwlr_data_control_source_v1_destroy(s); }
    static void receive(Offer* o, const char* mime, int fd) { zwlr_data_control_offer_v1_receive(o, mime, fd); }
    static void destroy(Offer* o) { zwlr_data_control_offer_v1_destroy(o); }
    static void destroy(Device* d) { zwlr_data_control_device_v1_destroy(d); }
};

}  // namespace

// The device's state is the worker thread's; the waiting threads read
// `generation` and the flags under `mutex`.
class DataControlClipboard::Device : public std::enable_shared_from_this<DataControlClipboard::Device> {
public:
    virtual ~Device() = default;

    // What one selection holds now.
    struct Held {
        std::vector<std::string> mimes;  // empty when the selection is empty
        // Set when it is this process's own source: its content.
        std::shared_ptr<const ClipboardContent> ours;
    };
    // On the worker thread.
    virtual Held held(Selection selection) = 0;
    // Asks the selection's owner for `mime` into `fd` (closed here); on the worker thread.
    virtual bool receive(Selection selection, const std::string& mime, int fd) = 0;
    // Makes a source of ours with `content` the selection (none empties it),
    // on the worker thread.
    virtual void own(Selection selection, std::shared_ptr<const ClipboardContent> content) = 0;

    std::shared_ptr<Connection> connection;

    // Changed on the worker thread, waited for by others.
    std::mutex mutex;
    std::condition_variable changed;
    std::array<bool, 2> owned{};  // our source is the selection
    // The guard after a restore.
    struct Guard {
        std::shared_ptr<const ClipboardContent> content;
        Clock::time_point until;
    };
    std::array<std::optional<Guard>, 2> guards;

    // A text lent to one paste: what goes back once it is read. Worker thread.
    struct Loan {
        std::shared_ptr<const ClipboardContent> earlier;
        std::uint64_t ownership = 0;  // the own() it came with
        std::uint64_t reads = 0;      // reads served so far
    };
    std::array<std::optional<Loan>, 2> loans;
    std::array<std::uint64_t, 2> ownership{};  // counts own(), on the worker thread
    // When another program last took the primary selection (under `mutex`).
    std::optional<Clock::time_point> primary_changed;
    bool first_primary_seen = false;  // the one that came with the device says nothing of when

    // Ends the loan of `ownership` (its time passed, or read `reads` times
    // and no more since) when nothing has replaced it: the earlier content
    // goes back. From any thread.
    void end_loan(Selection selection, std::uint64_t of, std::optional<std::uint64_t> reads = std::nullopt) {
        std::weak_ptr<Device> weak = weak_from_this();
        (void)connection->call<void>([weak, selection, of, reads]() -> Result<void> {
            auto self = weak.lock();
            if (!self) return {};
            auto& loan = self->loans[index(selection)];
            if (!loan || loan->ownership != of || self->ownership[index(selection)] != of) return {};
            if (reads && loan->reads != *reads) return {};
            auto earlier = std::move(loan->earlier);
            loan.reset();
            self->own(selection, std::move(earlier));
            return {};
        });
    }

    static std::size_t index(Selection selection) { return selection == Selection::Clipboard ? 0 : 1; }

    // Another program took the selection (our source was cancelled): worker thread.
    void taken(Selection selection) {
        std::optional<Guard> guard;
        {
            std::lock_guard lock(mutex);
            owned[index(selection)] = false;
            guard = std::exchange(guards[index(selection)], std::nullopt);
        }
        changed.notify_all();
        // A copy that landed too late: the guarded content goes back over it.
        if (guard && Clock::now() < guard->until) own(selection, guard->content);
    }
};

namespace {

template <class P>
class ProtocolDevice final : public DataControlClipboard::Device {
public:
    ProtocolDevice(typename P::Manager* manager, wl_seat* seat) : manager_(manager) {
        device_ = P::get_device(manager, seat);
        P::add(device_, &DEVICE_LISTENER, this);
    }
    ~ProtocolDevice() override {
        for (auto& [offer, mimes] : offers_) P::destroy(offer);
        for (auto& [source, content] : sources_) P::destroy(source);
        P::destroy(device_);
    }

    Held held(Selection selection) override {
        Held held;
        if (auto* source = our_source_[index(selection)]) {
            held.ours = sources_.at(source);
            for (const auto& format : *held.ours) held.mimes.push_back(format.target);
            return held;
        }
        if (auto* offer = current_[index(selection)]) held.mimes = offers_[offer];
        return held;
    }

    bool receive(Selection selection, const std::string& mime, int fd) override {
        auto* offer = current_[index(selection)];
        if (!offer) {
            ::close(fd);
            return false;
        }
        P::receive(offer, mime.c_str(), fd);
        ::close(fd);  // the request carries a copy
        return true;
    }

    void own(Selection selection, std::shared_ptr<const ClipboardContent> content) override {
        typename P::Source* source = nullptr;
        if (content && !content->empty()) {
            source = P::create_source(manager_);
            P::add(source, &SOURCE_LISTENER, this);
            for (const auto& format : *content) P::offer(source, format.target.c_str());
            sources_[source] = std::move(content);
        }
        if (selection == Selection::Clipboard)
            P::set_selection(device_, source);
        else
            P::set_primary(device_, source);
        // The source we replace is cancelled by the compositor in turn; it
        // is no longer ours to serve from now on.
        drop_ours(selection);
        our_source_[index(selection)] = source;
        ++ownership[index(selection)];
        {
            std::lock_guard lock(mutex);
            owned[index(selection)] = source != nullptr;
        }
        changed.notify_all();
    }

private:
    void drop_ours(Selection selection) {
        if (auto* old = std::exchange(our_source_[index(selection)], nullptr)) {
            sources_.erase(old);
            P::destroy(old);
        }
    }

    void set_current(Selection selection, typename P::Offer* offer) {
        auto& current = current_[index(selection)];
        if (current && current != offer) {
            offers_.erase(current);
            P::destroy(current);
        }
        current = offer;
    }

    // ---- events ----

    static void on_data_offer(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<ProtocolDevice*>(data);
        self->offers_[offer];
        P::add(offer, &OFFER_LISTENER, self);
    }
    static void on_selection(void* data, typename P::Device*, typename P::Offer* offer) {
        static_cast<ProtocolDevice*>(data)->set_current(Selection::Clipboard, offer);
    }
    static void on_primary_selection(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<ProtocolDevice*>(data);
        self->set_current(Selection::Primary, offer);
        std::lock_guard lock(self->mutex);
        if (self->first_primary_seen && !self->our_source_[index(Selection::Primary)])
            self->primary_changed = Clock::now();
        self->first_primary_seen = true;
    }
    static void on_finished(void*, typename P::Device*) {}
    static void on_offer(void* data, typename P::Offer* offer, const char* mime) {
        auto* self = static_cast<ProtocolDevice*>(data);
        auto& mimes = self->offers_[offer];
        if (std::find(mimes.begin(), mimes.end(), mime) == mimes.end()) mimes.emplace_back(mime);
    }
    static void on_send(void* data, typename P::Source* source, const char* mime, int32_t fd) {
        auto* self = static_cast<ProtocolDevice*>(data);
        auto it = self->sources_.find(source);
        if (it == self->sources_.end()) {
            ::close(fd);
            return;
        }
        // Read while lent to a paste: the loan ends a while after the last
        // read is served.
        std::function<void()> served;
        for (Selection selection : {Selection::Clipboard, Selection::Primary}) {
            auto& loan = self->loans[index(selection)];
            if (self->our_source_[index(selection)] != source || !loan) continue;
            served = [weak = self->weak_from_this(), selection, of = loan->ownership, reads = ++loan->reads] {
                std::this_thread::sleep_for(LOAN_AFTER_READ);
                if (auto device = weak.lock()) device->end_loan(selection, of, reads);
            };
        }
        for (const auto& format : *it->second) {
            if (format.target == mime) {
                serve(fd, std::make_shared<const Bytes>(format.data), std::move(served));
                return;
            }
        }
        ::close(fd);
    }
    static void on_cancelled(void* data, typename P::Source* source) {
        auto* self = static_cast<ProtocolDevice*>(data);
        for (Selection selection : {Selection::Clipboard, Selection::Primary}) {
            if (self->our_source_[index(selection)] != source) continue;
            self->drop_ours(selection);
            self->loans[index(selection)].reset();
            self->taken(selection);
            return;
        }
        self->sources_.erase(source);
        P::destroy(source);
    }

    static constexpr
        typename P::DeviceListener DEVICE_LISTENER = {on_data_offer, on_selection, on_finished, on_primary_selection};
    static constexpr typename P::SourceListener SOURCE_LISTENER = {on_send, on_cancelled};
    static constexpr typename P::OfferListener OFFER_LISTENER = {on_offer};

    typename P::Manager* manager_;
    typename P::Device* device_ = nullptr;
    std::map<typename P::Offer*, std::vector<std::string>> offers_;
    std::array<typename P::Offer*, 2> current_{};
    std::map<typename P::Source*, std::shared_ptr<const ClipboardContent>> sources_;
    std::array<typename P::Source*, 2> our_source_{};
};

// The connection's one device, made on its first use.
Result<std::shared_ptr<DataControlClipboard::Device>> device_of(const std::shared_ptr<Connection>& connection,
                                                                bool& has_primary) {
    static std::mutex mutex;
    static std::map<Connection*, std::weak_ptr<DataControlClipboard::Device>> devices;
    static std::map<Connection*, bool> primaries;
    std::lock_guard lock(mutex);
    if (auto known = devices[connection.get()].lock()) {
        has_primary = primaries[connection.get()];
        return known;
    }
    auto made = connection->call<std::shared_ptr<DataControlClipboard::Device>>(
        [&]() -> Result<std::shared_ptr<DataControlClipboard::Device>> {
            const Globals& globals = connection->globals();
            if (!globals.seat) return fail("the Wayland compositor offers no seat");
            if (globals.ext_data_control) {
                has_primary = true;
                return std::make_shared<ProtocolDevice<Ext>>(globals.ext_data_control, globals.seat);
            }
            if (globals.wlr_data_control) {
                has_primary = globals.wlr_data_control_version >= 2;
                return std::make_shared<ProtocolDevice<Wlr>>(globals.wlr_data_control, globals.seat);
            }
            return fail(
                "this Wayland compositor lets no program reach the clipboard without the keyboard focus "
                "(it offers no data-control protocol)");
        });
    if (!made) return fail(made.error());
    // The first selections come with the device: one round trip.
    (void)connection->call<bool>([&]() -> Result<bool> { return wl_display_roundtrip(connection->display()) >= 0; });
    (*made)->connection = connection;
    devices[connection.get()] = *made;
    primaries[connection.get()] = has_primary;
    return made;
}

}  // namespace

std::optional<Clock::time_point> primary_changed_at(const std::shared_ptr<Connection>& connection) {
    bool has_primary = false;
    auto device = device_of(connection, has_primary);
    if (!device || !has_primary) return std::nullopt;
    std::lock_guard lock((*device)->mutex);
    return (*device)->primary_changed;
}

Result<std::shared_ptr<DataControlClipboard>> DataControlClipboard::open(std::shared_ptr<Connection> connection,
                                                                         Selection selection,
                                                                         DataControlOptions options) {
    bool has_primary = false;
    auto device = device_of(connection, has_primary);
    if (!device) return fail(device.error());
    if (selection == Selection::Primary && !has_primary)
        return fail("this Wayland compositor's data control has no primary selection");
    return std::shared_ptr<DataControlClipboard>(new DataControlClipboard(*device, selection, options));
}

DataControlClipboard::~DataControlClipboard() = default;

Result<ClipboardContent> DataControlClipboard::save() {
    auto held =
        device_->connection->call<Device::Held>([this]() -> Result<Device::Held> { return device_->held(selection_); });
    if (!held) return fail(held.error());
    if (held->ours) return *held->ours;
    const Clock::time_point budget_end = Clock::now() + options_.save_budget;
    ClipboardContent content;
    for (const std::string& mime : held->mimes) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_error("cannot read the clipboard"));
        auto asked = device_->connection->call<bool>(
            [&]() -> Result<bool> { return device_->receive(selection_, mime, fds[1]); });
        if (!asked || !*asked) {
            ::close(fds[0]);
            if (!asked) return fail(asked.error());
            break;  // the selection changed meanwhile: what was read stands
        }
        auto data = read_all(fds[0], std::min(Clock::now() + options_.format_timeout, budget_end));
        // A format that is not served in time is skipped; the others still
        // get their own wait, within the whole save's bound.
        if (!data) {
            if (Clock::now() >= budget_end)
                return fail("The clipboard's owner did not hand over its content within " +
                            std::to_string(options_.save_budget.count()) + " ms");
            continue;
        }
        content.push_back({mime, mime, 8, std::move(*data)});
    }
    return content;
}

Result<std::string> DataControlClipboard::read_text() {
    auto held =
        device_->connection->call<Device::Held>([this]() -> Result<Device::Held> { return device_->held(selection_); });
    if (!held) return fail(held.error());
    if (held->mimes.empty()) return fail("The clipboard is empty");
    auto find = [&](std::string_view mime) {
        return std::find(held->mimes.begin(), held->mimes.end(), mime) != held->mimes.end();
    };
    std::string chosen;
    for (const char* mime : UTF8_TEXT)
        if (chosen.empty() && find(mime)) chosen = mime;
    if (chosen.empty() && find(LATIN1_TEXT)) chosen = LATIN1_TEXT;
    if (chosen.empty()) return fail("The clipboard holds no text");
    Bytes data;
    if (held->ours) {
        for (const auto& format : *held->ours)
            if (format.target == chosen) data = format.data;
    } else {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_error("cannot read the clipboard"));
        auto asked = device_->connection->call<bool>(
            [&]() -> Result<bool> { return device_->receive(selection_, chosen, fds[1]); });
        if (!asked || !*asked) {
            ::close(fds[0]);
            return fail(asked ? "The clipboard is empty" : asked.error());
        }
        auto read = read_all(fds[0], Clock::now() + options_.format_timeout);
        if (!read) return fail("The clipboard's owner did not hand over its text: " + read.error());
        data = std::move(*read);
    }
    if (chosen == LATIN1_TEXT) return latin1_to_utf8(data);
    return std::string(data.begin(), data.end());
}

Result<void> DataControlClipboard::write_text(std::string_view text) { return own(text_content(text)); }

Result<void> DataControlClipboard::write_transient_text(std::string_view text) { return own(text_content(text, true)); }

Result<void> DataControlClipboard::restore(const ClipboardContent& content) {
    for (const auto& format : content)
        if (!well_formed(format))
            return fail("Cannot restore the clipboard format \"" + format.target + "\": malformed data");
    return own(std::make_shared<const ClipboardContent>(content));
}

Result<void> DataControlClipboard::own(std::shared_ptr<const ClipboardContent> content) {
    return device_->connection->call<void>([&]() -> Result<void> {
        {
            std::lock_guard lock(device_->mutex);
            device_->guards[Device::index(selection_)].reset();
        }
        device_->own(selection_, content);
        return {};
    });
}

Result<void> DataControlClipboard::clear() { return restore({}); }

Result<bool> DataControlClipboard::wait_for_other_owner(std::chrono::milliseconds bound) {
    std::unique_lock lock(device_->mutex);
    return device_->changed.wait_for(lock, bound, [&] { return !device_->owned[Device::index(selection_)]; });
}

Result<void> DataControlClipboard::restore_guarded(const ClipboardContent& content, std::chrono::milliseconds guard) {
    if (auto restored = restore(content); !restored) return restored;
    std::lock_guard lock(device_->mutex);
    device_->guards[Device::index(selection_)] =
        Device::Guard{std::make_shared<const ClipboardContent>(content), Clock::now() + guard};
    return {};
}

Result<void> DataControlClipboard::offer_for_paste(std::string_view text, const ClipboardContent& earlier,
                                                   std::chrono::milliseconds bound) {
    auto content = text_content(text, true);
    auto kept = std::make_shared<const ClipboardContent>(earlier);
    auto lent = device_->connection->call<std::uint64_t>([&]() -> Result<std::uint64_t> {
        {
            std::lock_guard lock(device_->mutex);
            device_->guards[Device::index(selection_)].reset();
        }
        device_->own(selection_, content);
        const std::uint64_t of = device_->ownership[Device::index(selection_)];
        device_->loans[Device::index(selection_)] = Device::Loan{kept, of};
        return of;
    });
    if (!lent) return fail(lent.error());
    // Unread in time: the loan ends all the same.
    try {
        auto timer = start_thread([weak = std::weak_ptr<Device>(device_), selection = selection_, of = *lent, bound] {
            std::this_thread::sleep_for(bound);
            if (auto device = weak.lock()) device->end_loan(selection, of);
        });
        timer.detach();
    } catch (const std::system_error&) {
        // No timer: the loan ends at the next read or copy.
    }
    return {};
}

// ---- backend.hpp ----

Result<std::shared_ptr<Clipboard>> system_clipboard() {
    static std::mutex mutex;
    static std::shared_ptr<Clipboard> clipboard;
    std::lock_guard lock(mutex);
    if (clipboard) return clipboard;
    auto connection = shared_connection();
    if (!connection) return fail("The clipboard is unavailable: " + connection.error());
    auto opened = DataControlClipboard::open(*connection, Selection::Clipboard);
    if (!opened) return fail("The clipboard is unavailable: " + opened.error());
    clipboard = *opened;
    return clipboard;
}

Result<std::string> read_primary_selection() {
    static std::mutex mutex;
    static std::shared_ptr<Clipboard> primary;
    std::unique_lock lock(mutex);
    if (!primary) {
        auto connection = shared_connection();
        if (!connection) return fail("The primary selection is unavailable: " + connection.error());
        auto opened = DataControlClipboard::open(*connection, Selection::Primary,
                                                 {.format_timeout = std::chrono::milliseconds(500)});
        if (!opened) return fail("The primary selection is unavailable: " + opened.error());
        primary = *opened;
    }
    auto reader = primary;
    lock.unlock();
    return reader->read_text();
}

}  // namespace penwick::platform::wayland
