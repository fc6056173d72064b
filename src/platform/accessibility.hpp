#pragma once
// The accessibility answer: the selection of the focused control as the
// desktop's accessibility service reports it, read from the application
// itself (no keys, no clipboard). It does not depend on the display server:
// the service follows the focus through its own events, and the caller names
// the window that has the keyboard focus, so an answer never comes from an
// application that is not in front.
#include <chrono>
#include <string>

#include "base/result.hpp"
#include "platform/focused_window.hpp"

namespace penwick::platform {

struct AccessibleSelection {
    // The selected text; empty when the focused control has nothing selected,
    // which is an answer too: the user has no selection there.
    std::string text;
    // Whether the focused control takes a replacement (its EDITABLE state).
    bool editable = false;
    // Names the control and the stretch of its text that is selected, for
    // select_again(); empty when the selection spans more than the control's
    // own text. One word, no spaces.
    std::string place;
};

// How long one answer may take: the application in front answers at once or
// not at all.
inline constexpr std::chrono::milliseconds ACCESSIBLE_ANSWER_BOUND{250};

// Begins following the focus, on a thread of its own (once; later calls do
// nothing). accessible_selection() starts it too, but knows no focused
// control until the focus has changed after the start: call this early.
void follow_accessible_focus();

// The selection of the focused control, when the accessibility service
// follows one in the application of `window`. Fails, which means "no
// answer", when there is no service, no focused control is known, the
// control belongs to another application or has no text, or the application
// does not answer within `bound`.
Result<AccessibleSelection> accessible_selection(const FocusedWindow& window, std::chrono::milliseconds bound);

// Makes the selection that `place` (AccessibleSelection::place) names again,
// for a replacement to land on: the panel in between may have taken it away
// (a GTK field drops its selection when another program selects text).
// Succeeds at once when it is still selected; fails, and selects nothing,
// when that stretch no longer holds the text it held then.
Result<void> select_again(const std::string& place, std::chrono::milliseconds bound);

}  // namespace penwick::platform
