#include "platform/linux/x11/selection_reader.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

#include "base/latin1.hpp"

namespace penwick::platform::x11 {

SelectionReader::SelectionReader(SelectionConnection& connection, const SelectionOwner& owner,
                                 std::chrono::milliseconds request_timeout, std::chrono::milliseconds save_budget)
    : connection_(connection),
      atoms_(connection.atoms()),
      owner_(owner),
      request_timeout_(request_timeout),
      save_budget_(save_budget) {}

std::string SelectionReader::no_answer_text() const {
    return "The clipboard's owner did not answer within " + std::to_string(request_timeout_.count()) + " ms";
}

SelectionReader::Outcome SelectionReader::convert(Atom target, PropertyValue& out) {
    Display* display = connection_.display();
    const Window window = connection_.window();
    const Atom reply_property = atoms_.transfer_properties[next_transfer_++ % atoms_.transfer_properties.size()];
    XDeleteProperty(display, window, reply_property);
    XConvertSelection(display, atoms_.selection, target, reply_property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    const bool answered = connection_.wait_for(
        Clock::now() + request_timeout_,
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window &&
                   e.xselection.selection == atoms_.selection && e.xselection.target == target &&
                   (e.xselection.property == None || e.xselection.property == reply_property);
        },
        event);
    if (!answered) return Outcome::NoAnswer;
    const Atom property = event.xselection.property;
    if (property == None) return Outcome::Refused;
    auto first = connection_.read_property(window, property, true);
    if (!first) return Outcome::Refused;
    if (first->type != atoms_.incr) {
        out = std::move(*first);
        return Outcome::Ok;
    }
    // INCR: each new value of the property is the next chunk; deleting it
    // asks for the one after; an empty chunk ends the data.
    PropertyValue whole{None, 8, {}};
    for (;;) {
        const bool more = connection_.wait_for(
            Clock::now() + request_timeout_,
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property &&
                       e.xproperty.state == PropertyNewValue;
            },
            event);
        if (!more) return Outcome::NoAnswer;
        auto chunk = connection_.read_property(window, property, true);
        if (!chunk) return Outcome::Refused;
        if (chunk->data.empty()) break;
        whole.type = chunk->type;
        whole.format = chunk->format;
        whole.data.insert(whole.data.end(), chunk->data.begin(), chunk->data.end());
    }
    out = std::move(whole);
    return Outcome::Ok;
}

Result<ClipboardContent> SelectionReader::save() {
    // The owner query is a round trip: every event sent before it (a late
    // copy taking the clipboard from a guarded restore) is queued by now and
    // handled first, so the save sees the content as it will stay.
    (void)connection_.selection_owner();
    connection_.serve_queued();
    const Window current = connection_.selection_owner();
    const auto budget_end = Clock::now() + save_budget_;
    ClipboardContent content;
    if (current == None) return content;
    if (current == connection_.window() && owner_.owns()) {
        for (const auto& item : owner_.items()) content.push_back(owner_.format_of(item));
        return content;
    }
    PropertyValue offered;
    std::vector<Atom> list;
    switch (convert(atoms_.targets, offered)) {
        case Outcome::Ok:
            list = SelectionConnection::atoms_of(offered);
            break;
        case Outcome::Refused:
            list = {atoms_.utf8, XA_STRING};
            break;  // an owner that cannot list its formats
        case Outcome::NoAnswer:
            return fail(no_answer_text());
    }
    std::vector<Atom> seen;
    for (Atom target : list) {
        if (target == None || atoms_.is_meta(target) || std::find(seen.begin(), seen.end(), target) != seen.end())
            continue;
        seen.push_back(target);
        PropertyValue received;
        const Outcome outcome = convert(target, received);
        // A format that is refused or not served in time is skipped; the
        // others still get their own wait.
        if (outcome != Outcome::Ok) {
            if (Clock::now() >= budget_end)
                return fail("The clipboard's owner did not hand over its content within " +
                            std::to_string(save_budget_.count()) + " ms");
            continue;
        }
        content.push_back({connection_.atom_name(target), connection_.atom_name(received.type), received.format,
                           std::move(received.data)});
    }
    return content;
}

Result<std::string> SelectionReader::read_text() {
    const Window current = connection_.selection_owner();
    if (current == None) return fail("The clipboard is empty");
    if (current == connection_.window() && owner_.owns()) {
        for (Atom target : {atoms_.utf8, atoms_.text_plain_utf8})
            if (const Item* item = owner_.find(target)) return std::string(item->data->begin(), item->data->end());
        if (const Item* item = owner_.find(XA_STRING)) return latin1_to_utf8(*item->data);
        return fail("The clipboard holds no text");
    }
    for (Atom target : {atoms_.utf8, atoms_.text_plain_utf8, static_cast<Atom>(XA_STRING)}) {
        PropertyValue received;
        const Outcome outcome = convert(target, received);
        if (outcome == Outcome::NoAnswer) return fail(no_answer_text());
        if (outcome == Outcome::Refused || received.format != 8) continue;
        if (received.type == XA_STRING) return latin1_to_utf8(received.data);
        return std::string(received.data.begin(), received.data.end());
    }
    return fail("The clipboard holds no text");
}

}  // namespace penwick::platform::x11
