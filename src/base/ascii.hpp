#pragma once
// ASCII-only text helpers for names that are ASCII by definition (key names,
// window classes, HTTP header names): no locale, so the same on every machine.

#include <algorithm>
#include <string>
#include <string_view>

namespace penwick {

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Equal but for the case of ASCII letters (HTTP header names, URL schemes).
inline bool ascii_iequals(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace penwick
