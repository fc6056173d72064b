#pragma once
// ASCII-only text helpers for names that are ASCII by definition (key names,
// window classes): no locale, so the same on every machine.

#include <string>
#include <string_view>

namespace penwick {

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace penwick
