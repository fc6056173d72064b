#pragma once
// The owner side of the selection: taking it with a content and serving that
// content to the clients that ask (TARGETS, TIMESTAMP, MULTIPLE, and large
// data in INCR chunks) until another client takes the selection.
//
// Used only on the clipboard's worker thread.
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/linux/x11/selection_connection.hpp"

namespace penwick::platform::x11 {

// One format served while the selection is owned.
struct Item {
    Atom target = None;
    Atom type = None;
    int format = 8;
    std::shared_ptr<const Bytes> data;
};

class SelectionOwner {
public:
    // `transfer_timeout`: how long an INCR transfer may stall before it is dropped.
    SelectionOwner(SelectionConnection& connection, std::chrono::milliseconds transfer_timeout);

    // Whether the selection is owned, and what it serves then.
    bool owns() const { return owner_; }
    const std::vector<Item>& items() const { return items_; }
    const Item* find(Atom target) const;

    // Takes the selection to serve `items`. Every event sent before the
    // change (a SelectionClear of an earlier ownership, requests for old
    // content) is handled with no content.
    Result<void> take(std::vector<Item> items);
    // Empties the selection.
    Result<void> release();
    // Another client took the selection (or it was emptied).
    void drop();

    // The items of a saved content, refused when a format is malformed;
    // formats that only describe the selection are left out.
    Result<std::vector<Item>> items_of(const ClipboardContent& content);
    // The items that offer `text` (UTF-8, and Latin-1 where it fits).
    std::vector<Item> items_of_text(std::string_view text) const;
    // The same, and the mark that clipboard managers keep out of their
    // history: the target "x-kde-passwordManagerHint" with the value
    // "secret", which KDE's Klipper and CopyQ honour.
    std::vector<Item> items_of_transient_text(std::string_view text) const;
    ClipboardFormat format_of(const Item& item) const;

    // Answers another client's request for the content.
    void serve(const XSelectionRequestEvent& request);
    // A requestor deleted a property: it has read an INCR chunk.
    void continue_transfer(const XPropertyEvent& event);
    // Drops the INCR transfers that stalled.
    void expire_transfers();
    bool transferring() const { return !outgoing_.empty(); }

private:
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

    bool serve_multiple(Window requestor, Atom property);
    bool convert_for(Window requestor, Atom target, Atom property);
    void start_transfer(Window requestor, Atom property, const Item& item);
    void finish_requestor(Window requestor);

    SelectionConnection& connection_;
    const SelectionAtoms& atoms_;
    std::chrono::milliseconds transfer_timeout_;
    bool owner_ = false;
    Time acquired_ = CurrentTime;
    std::vector<Item> items_;
    std::vector<Outgoing> outgoing_;
};

}  // namespace penwick::platform::x11
