#pragma once
// The reader side of the selection: asking its owner for the content, each
// format in one conversion (large data comes in INCR chunks), for a save of
// every format or for the text. When this process owns the selection itself,
// the answer comes from what it serves.
//
// Used only on the clipboard's worker thread.
#include <chrono>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/linux/x11/selection_connection.hpp"
#include "platform/linux/x11/selection_owner.hpp"

namespace penwick::platform::x11 {

class SelectionReader {
public:
    // `request_timeout`: how long one request to the owner may stay
    // unanswered; `save_budget`: how long a whole save may take.
    SelectionReader(SelectionConnection& connection, const SelectionOwner& owner,
                    std::chrono::milliseconds request_timeout, std::chrono::milliseconds save_budget);

    // Every format the selection offers, with its data. A format the owner
    // refuses or does not serve in time is left out, and the others still get
    // their own wait; past the budget the save fails.
    Result<ClipboardContent> save();
    // The selection's text: UTF-8 where offered, else Latin-1.
    Result<std::string> read_text();

private:
    enum class Outcome { Ok, Refused, NoAnswer };

    // Asks the owner to convert the selection to `target`.
    Outcome convert(Atom target, PropertyValue& out);
    std::string no_answer_text() const;

    SelectionConnection& connection_;
    const SelectionAtoms& atoms_;
    const SelectionOwner& owner_;
    std::chrono::milliseconds request_timeout_;
    std::chrono::milliseconds save_budget_;
    std::size_t next_transfer_ = 0;
};

}  // namespace penwick::platform::x11
