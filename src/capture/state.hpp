#pragma once
// Managed values of the hotkey road, the show routine and the replacement.
#include <atomic>
#include <optional>
#include <string>

#include "capture/selected_text_context.hpp"
#include "runtime/guarded.hpp"

namespace penwick::capture {

// While set, losing focus does not hide the panel; cleared 300 ms after a show.
struct SuppressBlur {
    std::atomic<bool> value{false};
};

// The application to paste back into: the source window of the last showing's
// capture when that capture was editable (only the accessibility answer makes
// one so, which Windows never gives), else none.
struct PreviousAppBundleId : runtime::Guarded<std::optional<std::string>> {};

// The capture of the last showing of the panel, or none.
struct PendingHotkeyContext : runtime::Guarded<std::optional<SelectedTextContext>> {};

// Text to paste back when the panel hides on losing focus, or none.
struct PendingReplacement : runtime::Guarded<std::optional<std::string>> {};

}  // namespace penwick::capture
