#pragma once
// Another application on the real clipboard, as the capture tests see it:
// an owner holding given content, and what a fresh connection reads there.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/linux/x11/clipboard.hpp"

namespace penwick::testing_support {

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Another application's clipboard holding `content` (nothing when empty).
inline std::shared_ptr<platform::x11::X11Clipboard> other_owner(const platform::ClipboardContent& content) {
    auto owner = platform::x11::X11Clipboard::open();
    EXPECT_TRUE(owner.has_value());
    if (!owner) return nullptr;
    EXPECT_TRUE((content.empty() ? (*owner)->clear() : (*owner)->restore(content)).has_value());
    return *owner;
}

// What a fresh connection finds on the clipboard.
inline platform::ClipboardContent clipboard_now() {
    auto reader = platform::x11::X11Clipboard::open();
    if (!reader) return {};
    return (*reader)->save().value_or(platform::ClipboardContent{{"<unreadable>", "", 8, {}}});
}

}  // namespace penwick::testing_support
