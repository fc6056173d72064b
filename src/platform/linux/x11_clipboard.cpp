#include "platform/linux/x11_clipboard.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "base/latin1.hpp"
#include "platform/linux/x11_error_trap.hpp"
#include "platform/linux/x11_resource_mask.hpp"
#include "platform/threads.hpp"

namespace penwick::platform {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// One format this instance serves while it owns the clipboard.
struct Item {
    Atom target = None;
    Atom type = None;
    int format = 8;
    std::shared_ptr<const Bytes> data;
};

// A large item going to another client in INCR chunks.
struct Outgoing {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    int format = 8;
    std::shared_ptr<const Bytes> data;
    std::size_t offset = 0;
    Clock::time_point deadline;
};

struct Received {
    Atom type = None;
    int format = 8;
    Bytes data;
};

enum class Outcome { Ok, Refused, NoAnswer };

// The text in Latin-1, or nothing when it holds a character Latin-1 lacks.
std::optional<Bytes> utf8_to_latin1(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            const auto next = static_cast<std::uint8_t>(text[++i]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            out.push_back(static_cast<std::uint8_t>(((c & 0x03) << 6) | (next & 0x3F)));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

struct X11Clipboard::Impl {
    X11ClipboardOptions options;
    Display* display = nullptr;
    Window window = None;
    int wake_fd = -1;
    std::thread thread;

    std::mutex jobs_mutex;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;

    // Atoms.
    Atom clipboard = None, targets = None, timestamp = None, multiple = None, incr = None, atom_pair = None;
    Atom utf8 = None, text = None, text_plain_utf8 = None, save_targets = None, delete_target = None;
    Atom insert_selection = None, insert_property = None, transfer = None, time_probe = None;
    Atom clipboard_manager = None;
    // Each request to the owner gets its own property, so the late answer to
    // a request that timed out cannot land in the data of the next one.
    std::vector<Atom> transfer_properties;
    std::size_t next_transfer = 0;
    int xfixes_event_base = -1;

    // Ownership, touched only on the thread.
    bool owner = false;
    Time acquired = CurrentTime;
    std::vector<Item> items;
    std::vector<Outgoing> outgoing;
    std::size_t chunk_bytes = 262144;

    // After a guarded restore: until `guard_until`, the application that had
    // the focus (the source of the capture, `guard_client`) taking the
    // selection gets the guarded content put back over it (see restore_guarded).
    Clock::time_point guard_until{};
    std::optional<std::vector<Item>> guard_items;
    unsigned long guard_client = 0;
    // The focused window: when it goes, so does its client, and the guard
    // ends (the server may give the client's ids to the next one).
    Window guard_window = None;

    ~Impl() {
        if (thread.joinable()) {
            {
                std::lock_guard lock(jobs_mutex);
                stopping = true;
            }
            wake();
            thread.join();
        }
        if (wake_fd >= 0) ::close(wake_fd);
        if (display) {
            if (window != None) XDestroyWindow(display, window);
            XSync(display, False);
            x11::untrack_errors(display);
            XCloseDisplay(display);
        }
    }

    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_fd, &one, sizeof one);
    }

    // Runs `work` on the thread and waits for its answer.
    template <class R>
    R call(std::function<R()> work) {
        std::packaged_task<R()> task(std::move(work));
        auto answer = task.get_future();
        {
            std::lock_guard lock(jobs_mutex);
            if (stopping) return fail("The clipboard connection is closed");
            jobs.emplace_back([&task] { task(); });
        }
        wake();
        return answer.get();
    }

    // ---- the thread ----

    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(jobs_mutex);
                if (!jobs.empty()) {
                    job = std::move(jobs.front());
                    jobs.pop_front();
                } else if (stopping) {
                    return;
                }
            }
            if (job) {
                job();
                continue;
            }
            idle_once();
        }
    }

    // Serves events until there is a job to run.
    void idle_once() {
        drain_queue();
        expire_transfers();
        int timeout_ms = -1;
        if (!outgoing.empty()) timeout_ms = 250;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(wake_fd, &count, sizeof count);
        }
    }

    void drain_queue() {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            dispatch(event);
        }
    }

    // Waits until the connection has data to read or `deadline` passes; false
    // when the deadline had already passed.
    bool wait_readable(Clock::time_point deadline) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left));
        return true;
    }

    // Waits for an event that `wanted` accepts, serving every other event
    // meanwhile. False when `deadline` passes first.
    bool wait_for(Clock::time_point deadline, const std::function<bool(const XEvent&)>& wanted, XEvent& out) {
        for (;;) {
            while (XPending(display)) {
                XNextEvent(display, &out);
                if (wanted(out)) return true;
                dispatch(out);
            }
            expire_transfers();
            if (!wait_readable(deadline)) return false;
        }
    }

    // Serves events until `done()` holds or `deadline` passes; answers done().
    bool serve_until(Clock::time_point deadline, const std::function<bool()>& done) {
        for (;;) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                dispatch(event);
                if (done()) return true;
            }
            expire_transfers();
            if (done()) return true;
            if (!wait_readable(deadline)) return false;
        }
    }

    void dispatch(const XEvent& event) {
        switch (event.type) {
            case SelectionRequest:
                serve(event.xselectionrequest);
                return;
            case SelectionClear:
                if (event.xselectionclear.window == window && event.xselectionclear.selection == clipboard)
                    lost_ownership();
                return;
            case PropertyNotify:
                if (event.xproperty.state == PropertyDelete) continue_transfer(event.xproperty);
                return;
            case DestroyNotify:
                if (event.xdestroywindow.window == guard_window) {
                    guard_items.reset();
                    guard_window = None;
                }
                return;
            default:
                break;
        }
        if (xfixes_event_base >= 0 && event.type == xfixes_event_base + XFixesSelectionNotify) {
            const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (change.selection == clipboard && change.owner != window) lost_ownership();
        }
    }

    // Another client took the selection (or it was emptied). Within a guard,
    // a new owner is a copy that came too late: the guarded content goes back.
    void lost_ownership() {
        drop_ownership();
        if (!guard_items) return;
        if (Clock::now() >= guard_until) {
            guard_items.reset();
            return;
        }
        const Window now_owner = XGetSelectionOwner(display, clipboard);
        if (now_owner == None || now_owner == window) return;
        // Another application's copy is the user's: it stays.
        if (x11::client_bits(display, now_owner) != guard_client) return;
        auto guarded = std::move(guard_items);
        guard_items.reset();  // taking the selection below must not guard itself
        if (guarded->empty())
            (void)release_clipboard();
        else
            (void)take_ownership(*guarded);
        guard_items = std::move(guarded);  // still on until guard_until
    }

    void drop_ownership() {
        owner = false;
        items.clear();
    }

    // ---- properties ----

    void put_property(Window target_window, Atom property, Atom type, int format, const std::uint8_t* data,
                      std::size_t units) {
        static const unsigned char empty = 0;
        if (format == 32) {
            std::vector<long> longs(units);
            for (std::size_t i = 0; i < units; ++i) {
                std::uint32_t value = 0;
                std::memcpy(&value, data + 4 * i, 4);
                longs[i] = static_cast<long>(value);
            }
            XChangeProperty(display, target_window, property, type, 32, PropModeReplace,
                            units ? reinterpret_cast<const unsigned char*>(longs.data()) : &empty,
                            static_cast<int>(units));
        } else {
            XChangeProperty(display, target_window, property, type, format, PropModeReplace, units ? data : &empty,
                            static_cast<int>(units));
        }
    }

    // Reads a whole property; none when it does not exist.
    std::optional<Received> read_property(Window source, Atom property, bool remove) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(display, source, property, 0, 0x1FFFFFFF, remove ? True : False, AnyPropertyType, &type,
                               &format, &count, &after, &raw) != Success)
            return std::nullopt;
        std::unique_ptr<unsigned char, int (*)(void*)> guard(raw, XFree);
        if (type == None) return std::nullopt;
        Received received{type, format, {}};
        if (format == 32) {
            received.data.resize(count * 4);
            const long* longs = reinterpret_cast<const long*>(raw);
            for (unsigned long i = 0; i < count; ++i) {
                const auto value = static_cast<std::uint32_t>(longs[i]);
                std::memcpy(received.data.data() + 4 * i, &value, 4);
            }
        } else if (format == 16) {
            received.data.resize(count * 2);
            const short* shorts = reinterpret_cast<const short*>(raw);
            for (unsigned long i = 0; i < count; ++i) std::memcpy(received.data.data() + 2 * i, &shorts[i], 2);
        } else {
            received.data.assign(raw, raw + count);
        }
        return received;
    }

    static std::vector<Atom> atoms_of(const Received& received) {
        std::vector<Atom> atoms;
        if (received.format != 32) return atoms;
        for (std::size_t i = 0; i + 4 <= received.data.size(); i += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, received.data.data() + i, 4);
            atoms.push_back(value);
        }
        return atoms;
    }

    std::string atom_name(Atom atom) {
        char* name = XGetAtomName(display, atom);
        if (!name) return {};
        std::string copy(name);
        XFree(name);
        return copy;
    }

    // The server's current time, from the time stamp of a property change.
    Time server_time() {
        XChangeProperty(display, window, time_probe, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
        XFlush(display);
        XEvent event;
        const bool seen = wait_for(
            Clock::now() + options.request_timeout,
            [this](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == time_probe;
            },
            event);
        return seen ? event.xproperty.time : CurrentTime;
    }

    // ---- being the owner ----

    Result<void> take_ownership(std::vector<Item> next) {
        guard_items.reset();
        const Time when = server_time();
        XSetSelectionOwner(display, clipboard, window, when);
        const Window now_owner = XGetSelectionOwner(display, clipboard);
        // Events sent before the change (a SelectionClear of an earlier
        // ownership, requests for old content) are handled with no content.
        drop_ownership();
        drain_queue();
        if (now_owner != window) return fail("Could not take ownership of the clipboard");
        owner = true;
        acquired = when;
        items = std::move(next);
        return {};
    }

    Result<void> release_clipboard() {
        guard_items.reset();
        if (XGetSelectionOwner(display, clipboard) != None) {
            XSetSelectionOwner(display, clipboard, None, server_time());
        }
        const Window now_owner = XGetSelectionOwner(display, clipboard);
        drop_ownership();
        drain_queue();
        if (now_owner != None) return fail("Could not empty the clipboard");
        return {};
    }

    const Item* find_item(Atom target) const {
        for (const auto& item : items)
            if (item.target == target) return &item;
        return nullptr;
    }

    void serve(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = None;
        reply.xselection.time = request.time;
        const bool in_time = request.time == CurrentTime || request.time >= acquired;
        if (owner && request.selection == clipboard && in_time) {
            const Atom property = request.property == None ? request.target : request.property;
            if (request.target == multiple) {
                if (request.property != None && serve_multiple(request.requestor, request.property))
                    reply.xselection.property = request.property;
            } else if (convert_for(request.requestor, request.target, property)) {
                reply.xselection.property = property;
            }
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }

    // MULTIPLE: the property holds (target, property) pairs; a pair that
    // cannot be converted gets None as its property.
    bool serve_multiple(Window requestor, Atom property) {
        auto pairs = read_property(requestor, property, false);
        if (!pairs || pairs->format != 32) return false;
        auto atoms = atoms_of(*pairs);
        for (std::size_t i = 0; i + 1 < atoms.size(); i += 2) {
            if (atoms[i] == multiple || !convert_for(requestor, atoms[i], atoms[i + 1])) atoms[i + 1] = None;
        }
        Bytes data(atoms.size() * 4);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const auto value = static_cast<std::uint32_t>(atoms[i]);
            std::memcpy(data.data() + 4 * i, &value, 4);
        }
        put_property(requestor, property, pairs->type, 32, data.data(), atoms.size());
        return true;
    }

    bool convert_for(Window requestor, Atom target, Atom property) {
        if (target == targets) {
            std::vector<std::uint32_t> list = {static_cast<std::uint32_t>(targets),
                                               static_cast<std::uint32_t>(timestamp),
                                               static_cast<std::uint32_t>(multiple)};
            for (const auto& item : items) list.push_back(static_cast<std::uint32_t>(item.target));
            put_property(requestor, property, XA_ATOM, 32, reinterpret_cast<const std::uint8_t*>(list.data()),
                         list.size());
            return true;
        }
        if (target == timestamp) {
            const auto when = static_cast<std::uint32_t>(acquired);
            put_property(requestor, property, XA_INTEGER, 32, reinterpret_cast<const std::uint8_t*>(&when), 1);
            return true;
        }
        const Item* item = find_item(target);
        if (!item) return false;
        const std::size_t unit = static_cast<std::size_t>(item->format / 8);
        if (item->data->size() > chunk_bytes) {
            start_transfer(requestor, property, *item);
        } else {
            put_property(requestor, property, item->type, item->format, item->data->data(), item->data->size() / unit);
        }
        return true;
    }

    void start_transfer(Window requestor, Atom property, const Item& item) {
        std::erase_if(outgoing, [&](const Outgoing& t) { return t.requestor == requestor && t.property == property; });
        XSelectInput(display, requestor, PropertyChangeMask);
        const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(item.data->size(), 0xFFFFFFFFu));
        put_property(requestor, property, incr, 32, reinterpret_cast<const std::uint8_t*>(&size), 1);
        outgoing.push_back(
            {requestor, property, item.type, item.format, item.data, 0, Clock::now() + options.transfer_timeout});
    }

    // The requestor deleted the property: it has read the last chunk.
    void continue_transfer(const XPropertyEvent& event) {
        auto it = std::find_if(outgoing.begin(), outgoing.end(), [&](const Outgoing& t) {
            return t.requestor == event.window && t.property == event.atom;
        });
        if (it == outgoing.end()) return;
        const std::size_t unit = static_cast<std::size_t>(it->format / 8);
        const std::size_t size = it->data->size();
        if (it->offset < size) {
            const std::size_t step = std::min(chunk_bytes / unit * unit, size - it->offset);
            put_property(it->requestor, it->property, it->type, it->format, it->data->data() + it->offset, step / unit);
            it->offset += step;
            it->deadline = Clock::now() + options.transfer_timeout;
        } else {
            // The zero-length chunk ends the transfer.
            put_property(it->requestor, it->property, it->type, it->format, nullptr, 0);
            const Window requestor = it->requestor;
            outgoing.erase(it);
            finish_requestor(requestor);
        }
        XFlush(display);
    }

    void finish_requestor(Window requestor) {
        const bool still_used =
            std::any_of(outgoing.begin(), outgoing.end(), [&](const Outgoing& t) { return t.requestor == requestor; });
        if (!still_used) XSelectInput(display, requestor, NoEventMask);
    }

    void expire_transfers() {
        const auto now = Clock::now();
        std::vector<Window> dropped;
        std::erase_if(outgoing, [&](const Outgoing& t) {
            if (t.deadline > now) return false;
            dropped.push_back(t.requestor);
            return true;
        });
        for (Window requestor : dropped) finish_requestor(requestor);
    }

    // ---- asking the owner ----

    Outcome convert(Atom target, Received& out) {
        const Atom reply_property = transfer_properties[next_transfer++ % transfer_properties.size()];
        XDeleteProperty(display, window, reply_property);
        XConvertSelection(display, clipboard, target, reply_property, window, CurrentTime);
        XFlush(display);
        XEvent event;
        const bool answered = wait_for(
            Clock::now() + options.request_timeout,
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window &&
                       e.xselection.selection == clipboard && e.xselection.target == target &&
                       (e.xselection.property == None || e.xselection.property == reply_property);
            },
            event);
        if (!answered) return Outcome::NoAnswer;
        const Atom property = event.xselection.property;
        if (property == None) return Outcome::Refused;
        auto first = read_property(window, property, true);
        if (!first) return Outcome::Refused;
        if (first->type != incr) {
            out = std::move(*first);
            return Outcome::Ok;
        }
        // INCR: each new value of the property is the next chunk; deleting
        // it asks for the one after; an empty chunk ends the data.
        Received whole{None, 8, {}};
        for (;;) {
            const bool more = wait_for(
                Clock::now() + options.request_timeout,
                [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property &&
                           e.xproperty.state == PropertyNewValue;
                },
                event);
            if (!more) return Outcome::NoAnswer;
            auto chunk = read_property(window, property, true);
            if (!chunk) return Outcome::Refused;
            if (chunk->data.empty()) break;
            whole.type = chunk->type;
            whole.format = chunk->format;
            whole.data.insert(whole.data.end(), chunk->data.begin(), chunk->data.end());
        }
        out = std::move(whole);
        return Outcome::Ok;
    }

    std::string no_answer_text() const {
        return "The clipboard's owner did not answer within " + std::to_string(options.request_timeout.count()) + " ms";
    }

    bool is_meta(Atom target) const {
        return target == targets || target == timestamp || target == multiple || target == save_targets ||
               target == delete_target || target == insert_selection || target == insert_property ||
               target == clipboard_manager;
    }

    ClipboardFormat to_format(const Item& item) {
        return {atom_name(item.target), atom_name(item.type), item.format, *item.data};
    }

    // ---- the operations, run on the thread ----

    Result<ClipboardContent> do_save() {
        // The owner query is a round trip: every event sent before it (a late
        // copy taking the clipboard from a guarded restore) is queued by now
        // and handled first, so the save sees the content as it will stay.
        (void)XGetSelectionOwner(display, clipboard);
        drain_queue();
        const Window current = XGetSelectionOwner(display, clipboard);
        const auto budget_end = Clock::now() + options.save_budget;
        ClipboardContent content;
        if (current == None) return content;
        if (current == window && owner) {
            for (const auto& item : items) content.push_back(to_format(item));
            return content;
        }
        Received offered;
        std::vector<Atom> list;
        switch (convert(targets, offered)) {
            case Outcome::Ok:
                list = atoms_of(offered);
                break;
            case Outcome::Refused:
                list = {utf8, XA_STRING};
                break;  // an owner that cannot list its formats
            case Outcome::NoAnswer:
                return fail(no_answer_text());
        }
        std::vector<Atom> seen;
        for (Atom target : list) {
            if (target == None || is_meta(target) || std::find(seen.begin(), seen.end(), target) != seen.end())
                continue;
            seen.push_back(target);
            Received received;
            const Outcome outcome = convert(target, received);
            // A format that is refused or not served in time is skipped; the
            // others still get their own wait.
            if (outcome != Outcome::Ok) {
                if (Clock::now() >= budget_end)
                    return fail("The clipboard's owner did not hand over its content within " +
                                std::to_string(options.save_budget.count()) + " ms");
                continue;
            }
            content.push_back({atom_name(target), atom_name(received.type), received.format, std::move(received.data)});
        }
        return content;
    }

    Result<std::string> do_read_text() {
        const Window current = XGetSelectionOwner(display, clipboard);
        if (current == None) return fail("The clipboard is empty");
        if (current == window && owner) {
            for (Atom target : {utf8, text_plain_utf8})
                if (const Item* item = find_item(target)) return std::string(item->data->begin(), item->data->end());
            if (const Item* item = find_item(XA_STRING)) return latin1_to_utf8(*item->data);
            return fail("The clipboard holds no text");
        }
        for (Atom target : {utf8, text_plain_utf8, static_cast<Atom>(XA_STRING)}) {
            Received received;
            const Outcome outcome = convert(target, received);
            if (outcome == Outcome::NoAnswer) return fail(no_answer_text());
            if (outcome == Outcome::Refused || received.format != 8) continue;
            if (received.type == XA_STRING) return latin1_to_utf8(received.data);
            return std::string(received.data.begin(), received.data.end());
        }
        return fail("The clipboard holds no text");
    }

    Result<void> do_write_text(std::string_view value) {
        auto bytes = std::make_shared<const Bytes>(value.begin(), value.end());
        std::vector<Item> next = {
            {utf8, utf8, 8, bytes}, {text_plain_utf8, text_plain_utf8, 8, bytes}, {text, utf8, 8, bytes}};
        if (auto latin1 = utf8_to_latin1(value))
            next.push_back({XA_STRING, XA_STRING, 8, std::make_shared<const Bytes>(std::move(*latin1))});
        return take_ownership(std::move(next));
    }

    Result<bool> do_wait_for_other_owner(std::chrono::milliseconds bound) {
        const bool taken = serve_until(Clock::now() + bound, [this] { return !owner; });
        if (taken) return true;
        // Without XFixes a release to None sends no event to us; ask.
        return XGetSelectionOwner(display, clipboard) != window;
    }

    Result<void> do_restore_guarded(const ClipboardContent& content, std::chrono::milliseconds guard) {
        auto items_of = to_items(content);
        if (!items_of) return fail(items_of.error());
        auto restored = items_of->empty() ? release_clipboard() : take_ownership(*items_of);
        if (!restored) return restored;
        // Only a copy by the focused application is the late one; without a
        // focused application there is nothing to guard against.
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display)) return {};
        guard_client = x11::client_bits(display, focus);
        guard_window = focus;
        XSelectInput(display, focus, StructureNotifyMask);
        guard_items = std::move(*items_of);
        guard_until = Clock::now() + guard;
        return {};
    }

    Result<void> do_hand_to_manager(std::chrono::milliseconds bound) {
        if (!owner || XGetSelectionOwner(display, clipboard) != window || items.empty()) return {};
        if (XGetSelectionOwner(display, clipboard_manager) == None) return fail("No clipboard manager is running");
        guard_items.reset();
        // The property names the formats to keep: exactly the ones held, not
        // the TARGETS list's TIMESTAMP and MULTIPLE.
        const Atom reply_property = transfer_properties.front();
        std::vector<std::uint32_t> keep;
        for (const auto& item : items) keep.push_back(static_cast<std::uint32_t>(item.target));
        put_property(window, reply_property, XA_ATOM, 32, reinterpret_cast<const std::uint8_t*>(keep.data()),
                     keep.size());
        XConvertSelection(display, clipboard_manager, save_targets, reply_property, window, server_time());
        XFlush(display);
        XEvent event;
        const bool answered = wait_for(
            Clock::now() + bound,
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window &&
                       e.xselection.selection == clipboard_manager && e.xselection.target == save_targets;
            },
            event);
        if (!answered)
            return fail("The clipboard manager did not answer within " + std::to_string(bound.count()) + " ms");
        if (event.xselection.property == None) return fail("The clipboard manager refused to keep the clipboard");
        return {};
    }

    Result<std::vector<Item>> to_items(const ClipboardContent& content) {
        std::vector<Item> next;
        for (const auto& saved : content) {
            if (saved.target.empty() || saved.type.empty() ||
                (saved.format != 8 && saved.format != 16 && saved.format != 32) ||
                saved.data.size() % static_cast<std::size_t>(saved.format / 8) != 0)
                return fail("Cannot restore the clipboard format \"" + saved.target + "\": malformed data");
            const Atom target = XInternAtom(display, saved.target.c_str(), False);
            if (is_meta(target)) continue;
            next.push_back({target, XInternAtom(display, saved.type.c_str(), False), saved.format,
                            std::make_shared<const Bytes>(saved.data)});
        }
        return next;
    }

    Result<void> do_restore(const ClipboardContent& content) {
        auto next = to_items(content);
        if (!next) return fail(next.error());
        if (next->empty()) return release_clipboard();
        return take_ownership(std::move(*next));
    }
};

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Clipboard::~X11Clipboard() = default;

Result<std::shared_ptr<X11Clipboard>> X11Clipboard::open(X11ClipboardOptions options) {
    XInitThreads();
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->display = XOpenDisplay(options.display);
    if (!impl->display) {
        const char* name = XDisplayName(options.display);
        return fail(std::string("Cannot open the X display \"") + (name ? name : "") + "\" for the clipboard");
    }
    Display* display = impl->display;
    x11::track_errors(display);

    const char* names[] = {options.selection,
                           "TARGETS",
                           "TIMESTAMP",
                           "MULTIPLE",
                           "INCR",
                           "ATOM_PAIR",
                           "UTF8_STRING",
                           "TEXT",
                           "text/plain;charset=utf-8",
                           "SAVE_TARGETS",
                           "DELETE",
                           "INSERT_SELECTION",
                           "INSERT_PROPERTY",
                           "_PENWICK_CLIPBOARD_DATA",
                           "_PENWICK_CLIPBOARD_TIME",
                           "CLIPBOARD_MANAGER"};
    Atom atoms[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
    impl->clipboard = atoms[0];
    impl->targets = atoms[1];
    impl->timestamp = atoms[2];
    impl->multiple = atoms[3];
    impl->incr = atoms[4];
    impl->atom_pair = atoms[5];
    impl->utf8 = atoms[6];
    impl->text = atoms[7];
    impl->text_plain_utf8 = atoms[8];
    impl->save_targets = atoms[9];
    impl->delete_target = atoms[10];
    impl->insert_selection = atoms[11];
    impl->insert_property = atoms[12];
    impl->transfer = atoms[13];
    impl->time_probe = atoms[14];
    impl->clipboard_manager = atoms[15];
    for (int i = 0; i < 8; ++i) {
        const std::string name = "_PENWICK_CLIPBOARD_DATA_" + std::to_string(i);
        impl->transfer_properties.push_back(XInternAtom(display, name.c_str(), False));
    }

    // An unmapped window that owns the clipboard and receives its data.
    impl->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, impl->window, PropertyChangeMask);

    int error_base = 0;
    if (XFixesQueryExtension(display, &impl->xfixes_event_base, &error_base)) {
        XFixesSelectSelectionInput(display, impl->window, impl->clipboard,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    } else {
        impl->xfixes_event_base = -1;
    }

    long max_request = XExtendedMaxRequestSize(display);
    if (max_request == 0) max_request = XMaxRequestSize(display);
    const std::size_t request_bytes = static_cast<std::size_t>(max_request) * 4;
    if (request_bytes > 1024) impl->chunk_bytes = std::min<std::size_t>(262144, (request_bytes - 100) / 4 * 4);
    XSync(display, False);

    impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return fail("Cannot create the clipboard's wake-up descriptor");
    Impl* raw = impl.get();
    impl->thread = start_thread([raw] { raw->loop(); });
    return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

Result<ClipboardContent> X11Clipboard::save() {
    return impl_->call<Result<ClipboardContent>>([this] { return impl_->do_save(); });
}

Result<std::string> X11Clipboard::read_text() {
    return impl_->call<Result<std::string>>([this] { return impl_->do_read_text(); });
}

Result<void> X11Clipboard::write_text(std::string_view text) {
    return impl_->call<Result<void>>([this, text] { return impl_->do_write_text(text); });
}

Result<void> X11Clipboard::restore(const ClipboardContent& content) {
    return impl_->call<Result<void>>([this, &content] { return impl_->do_restore(content); });
}

Result<bool> X11Clipboard::wait_for_other_owner(std::chrono::milliseconds bound) {
    return impl_->call<Result<bool>>([this, bound] { return impl_->do_wait_for_other_owner(bound); });
}

Result<void> X11Clipboard::restore_guarded(const ClipboardContent& content, std::chrono::milliseconds guard) {
    return impl_->call<Result<void>>([this, &content, guard] { return impl_->do_restore_guarded(content, guard); });
}

Result<void> X11Clipboard::hand_to_manager(std::chrono::milliseconds bound) {
    return impl_->call<Result<void>>([this, bound] { return impl_->do_hand_to_manager(bound); });
}

Result<void> X11Clipboard::clear() {
    return impl_->call<Result<void>>([this] { return impl_->release_clipboard(); });
}

bool X11Clipboard::owns_clipboard() {
    auto answer = impl_->call<Result<bool>>([this]() -> Result<bool> {
        return impl_->owner && XGetSelectionOwner(impl_->display, impl_->clipboard) == impl_->window;
    });
    return answer.value_or(false);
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

}  // namespace penwick::platform
