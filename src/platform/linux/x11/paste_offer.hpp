#pragma once
// The clipboard lent to one paste: it serves a text until the application
// that had the focus when it was offered (where the paste keys go) has read
// it, then the content it held before comes back. Requests from other
// clients (a clipboard manager taking its copy) do not count; another
// client's copy meanwhile ends the loan and stays.
//
// Used only on the clipboard's worker thread.
#include <chrono>
#include <optional>
#include <vector>

#include "platform/linux/x11/selection_connection.hpp"
#include "platform/linux/x11/selection_owner.hpp"

namespace penwick::platform::x11 {

class PasteOffer {
public:
    PasteOffer(SelectionConnection& connection, SelectionOwner& owner);

    // Lends the selection (just taken with the text) to the focused
    // application; `earlier` comes back after its read, at the latest after
    // `bound`.
    void arm(std::vector<Item> earlier, std::chrono::milliseconds bound);
    // Ends the loan without giving anything back: a write, restore or clear
    // of our own came next, or another client took the selection.
    void disarm() { earlier_.reset(); }

    // A request was just served: the borrower reading the content itself
    // (not only the list of formats) starts the short wait for its last
    // request before the earlier content comes back.
    void served(const XSelectionRequestEvent& request);
    // Gives the earlier content back once its time has come; true when it did.
    bool tick();
    // How long until tick() has something to do; none when not lent.
    std::optional<std::chrono::milliseconds> time_left() const;

private:
    SelectionConnection& connection_;
    SelectionOwner& owner_;
    std::optional<std::vector<Item>> earlier_;
    unsigned long client_ = 0;
    Clock::time_point give_back_at_{};
};

}  // namespace penwick::platform::x11
