#include "capture/context_builder.hpp"

#include <algorithm>

#include "base/white_space.hpp"
#include "capture/clipboard_capture.hpp"

namespace penwick::capture {

std::string classify_capture_error(std::string_view failure) {
    // ASCII lower-casing gives the same answers here as full Unicode
    // lower-casing: no other character lower-cases to the ASCII letters these
    // words are made of (the Kelvin sign becomes "k", which none contains).
    std::string lower(failure);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto holds = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    if (holds("permission") || holds("not trusted") || holds("accessibility")) return "permission_denied";
    if (holds("timeout") || holds("timed out")) return "timeout";
    return "not_available";
}

SelectedTextContext build_selection_context(const AccessibilityAnswer& answer) {
    return build_selection_context(answer, [] { return capture_via_clipboard(); });
}

SelectedTextContext build_selection_context(const AccessibilityAnswer& answer, const TextSource& capture) {
    if (answer && !is_blank(answer->text)) {
        SelectedTextContext context;
        context.text = answer->text;
        context.editable = answer->editable;
        context.capture_method = "accessibility";
        return context;
    }
    SelectedTextContext context;
    context.capture_method = "clipboard_fallback";
    auto captured = capture();
    if (!captured) {
        context.capture_error = classify_capture_error(captured.error());
    } else if (!is_blank(*captured)) {
        context.text = std::move(*captured);
        context.editable = answer ? answer->editable : false;
    } else {
        context.capture_error = "empty";
    }
    return context;
}

}  // namespace penwick::capture
