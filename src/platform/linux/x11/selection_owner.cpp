#include "platform/linux/x11/selection_owner.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>

#include "base/latin1.hpp"

namespace penwick::platform::x11 {

SelectionOwner::SelectionOwner(SelectionConnection& connection, std::chrono::milliseconds transfer_timeout)
    : connection_(connection), atoms_(connection.atoms()), transfer_timeout_(transfer_timeout) {}

const Item* SelectionOwner::find(Atom target) const {
    for (const auto& item : items_)
        if (item.target == target) return &item;
    return nullptr;
}

// ---- taking and giving up the selection ----

Result<void> SelectionOwner::take(std::vector<Item> items) {
    Display* display = connection_.display();
    const Time when = connection_.server_time();
    XSetSelectionOwner(display, atoms_.selection, connection_.window(), when);
    const Window now_owner = connection_.selection_owner();
    drop();
    connection_.serve_queued();
    if (now_owner != connection_.window()) return fail("Could not take ownership of the clipboard");
    owner_ = true;
    acquired_ = when;
    items_ = std::move(items);
    return {};
}

Result<void> SelectionOwner::release() {
    if (connection_.selection_owner() != None)
        XSetSelectionOwner(connection_.display(), atoms_.selection, None, connection_.server_time());
    const Window now_owner = connection_.selection_owner();
    drop();
    connection_.serve_queued();
    if (now_owner != None) return fail("Could not empty the clipboard");
    return {};
}

void SelectionOwner::drop() {
    owner_ = false;
    items_.clear();
}

// ---- content ----

Result<std::vector<Item>> SelectionOwner::items_of(const ClipboardContent& content) {
    Display* display = connection_.display();
    std::vector<Item> next;
    for (const auto& saved : content) {
        if (saved.target.empty() || saved.type.empty() ||
            (saved.format != 8 && saved.format != 16 && saved.format != 32) ||
            saved.data.size() % static_cast<std::size_t>(saved.format / 8) != 0)
            return fail("Cannot restore the clipboard format \"" + saved.target + "\": malformed data");
        const Atom target = XInternAtom(display, saved.target.c_str(), False);
        if (atoms_.is_meta(target)) continue;
        next.push_back({target, XInternAtom(display, saved.type.c_str(), False), saved.format,
                        std::make_shared<const Bytes>(saved.data)});
    }
    return next;
}

std::vector<Item> SelectionOwner::items_of_text(std::string_view text) const {
    auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
    std::vector<Item> items = {{atoms_.utf8, atoms_.utf8, 8, bytes},
                               {atoms_.text_plain_utf8, atoms_.text_plain_utf8, 8, bytes},
                               {atoms_.text, atoms_.utf8, 8, bytes}};
    if (auto latin1 = utf8_to_latin1(text))
        items.push_back({XA_STRING, XA_STRING, 8, std::make_shared<const Bytes>(std::move(*latin1))});
    return items;
}

std::vector<Item> SelectionOwner::items_of_transient_text(std::string_view text) const {
    static constexpr std::string_view SECRET = "secret";
    std::vector<Item> items = items_of_text(text);
    items.push_back({atoms_.password_manager_hint, atoms_.password_manager_hint, 8,
                     std::make_shared<const Bytes>(SECRET.begin(), SECRET.end())});
    return items;
}

ClipboardFormat SelectionOwner::format_of(const Item& item) const {
    return {connection_.atom_name(item.target), connection_.atom_name(item.type), item.format, *item.data};
}

// ---- serving ----

void SelectionOwner::serve(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = connection_.display();
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = None;
    reply.xselection.time = request.time;
    const bool in_time = request.time == CurrentTime || request.time >= acquired_;
    if (owner_ && request.selection == atoms_.selection && in_time) {
        const Atom property = request.property == None ? request.target : request.property;
        if (request.target == atoms_.multiple) {
            if (request.property != None && serve_multiple(request.requestor, request.property))
                reply.xselection.property = request.property;
        } else if (convert_for(request.requestor, request.target, property)) {
            reply.xselection.property = property;
        }
    }
    XSendEvent(connection_.display(), request.requestor, False, NoEventMask, &reply);
    XFlush(connection_.display());
}

// MULTIPLE: the property holds (target, property) pairs; a pair that cannot
// be converted gets None as its property.
bool SelectionOwner::serve_multiple(Window requestor, Atom property) {
    auto pairs = connection_.read_property(requestor, property, false);
    if (!pairs || pairs->format != 32) return false;
    auto atoms = SelectionConnection::atoms_of(*pairs);
    for (std::size_t i = 0; i + 1 < atoms.size(); i += 2) {
        if (atoms[i] == atoms_.multiple || !convert_for(requestor, atoms[i], atoms[i + 1])) atoms[i + 1] = None;
    }
    Bytes data(atoms.size() * 4);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(atoms[i]);
        std::memcpy(data.data() + 4 * i, &value, 4);
    }
    connection_.put_property(requestor, property, pairs->type, 32, data.data(), atoms.size());
    return true;
}

bool SelectionOwner::convert_for(Window requestor, Atom target, Atom property) {
    if (target == atoms_.targets) {
        std::vector<std::uint32_t> list = {static_cast<std::uint32_t>(atoms_.targets),
                                           static_cast<std::uint32_t>(atoms_.timestamp),
                                           static_cast<std::uint32_t>(atoms_.multiple)};
        for (const auto& item : items_) list.push_back(static_cast<std::uint32_t>(item.target));
        connection_.put_property(requestor, property, XA_ATOM, 32, reinterpret_cast<const std::uint8_t*>(list.data()),
                                 list.size());
        return true;
    }
    if (target == atoms_.timestamp) {
        const auto when = static_cast<std::uint32_t>(acquired_);
        connection_.put_property(requestor, property, XA_INTEGER, 32, reinterpret_cast<const std::uint8_t*>(&when), 1);
        return true;
    }
    const Item* item = find(target);
    if (!item) return false;
    const std::size_t unit = static_cast<std::size_t>(item->format / 8);
    if (item->data->size() > connection_.chunk_bytes()) {
        start_transfer(requestor, property, *item);
    } else {
        connection_.put_property(requestor, property, item->type, item->format, item->data->data(),
                                 item->data->size() / unit);
    }
    return true;
}

// ---- INCR transfers out ----

void SelectionOwner::start_transfer(Window requestor, Atom property, const Item& item) {
    std::erase_if(outgoing_, [&](const Outgoing& t) { return t.requestor == requestor && t.property == property; });
    XSelectInput(connection_.display(), requestor, PropertyChangeMask);
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(item.data->size(), 0xFFFFFFFFu));
    connection_.put_property(requestor, property, atoms_.incr, 32, reinterpret_cast<const std::uint8_t*>(&size), 1);
    outgoing_.push_back({requestor, property, item.type, item.format, item.data, 0, Clock::now() + transfer_timeout_});
}

void SelectionOwner::continue_transfer(const XPropertyEvent& event) {
    auto it = std::find_if(outgoing_.begin(), outgoing_.end(),
                           [&](const Outgoing& t) { return t.requestor == event.window && t.property == event.atom; });
    if (it == outgoing_.end()) return;
    const std::size_t unit = static_cast<std::size_t>(it->format / 8);
    const std::size_t size = it->data->size();
    if (it->offset < size) {
        const std::size_t step = std::min(connection_.chunk_bytes() / unit * unit, size - it->offset);
        connection_.put_property(it->requestor, it->property, it->type, it->format, it->data->data() + it->offset,
                                 step / unit);
        it->offset += step;
        it->deadline = Clock::now() + transfer_timeout_;
    } else {
        // The zero-length chunk ends the transfer.
        connection_.put_property(it->requestor, it->property, it->type, it->format, nullptr, 0);
        const Window requestor = it->requestor;
        outgoing_.erase(it);
        finish_requestor(requestor);
    }
    XFlush(connection_.display());
}

void SelectionOwner::finish_requestor(Window requestor) {
    const bool still_used =
        std::any_of(outgoing_.begin(), outgoing_.end(), [&](const Outgoing& t) { return t.requestor == requestor; });
    if (!still_used) XSelectInput(connection_.display(), requestor, NoEventMask);
}

void SelectionOwner::expire_transfers() {
    const auto now = Clock::now();
    std::vector<Window> dropped;
    std::erase_if(outgoing_, [&](const Outgoing& t) {
        if (t.deadline > now) return false;
        dropped.push_back(t.requestor);
        return true;
    });
    for (Window requestor : dropped) finish_requestor(requestor);
}

}  // namespace penwick::platform::x11
