#pragma once
// Building the SelectedTextContext (selected_text_context.hpp) handed to the
// page: from the accessibility answer, else from a clipboard capture.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "capture/selected_text_context.hpp"
#include "capture/text_source.hpp"

namespace penwick::capture {

// The selection as read directly from the focused control.
struct AccessibleSelection {
    std::string text;
    bool editable = false;
};
// Either that selection or the failure text of the accessibility source.
using AccessibilityAnswer = std::expected<AccessibleSelection, std::string>;

// "permission_denied", "timeout" or "not_available".
std::string classify_capture_error(std::string_view failure);

// The accessibility answer when it holds a text; otherwise a clipboard
// capture (`capture`, by default capture_via_clipboard). Blocking.
SelectedTextContext build_selection_context(const AccessibilityAnswer& answer);
SelectedTextContext build_selection_context(const AccessibilityAnswer& answer, const TextSource& capture);

}  // namespace penwick::capture
