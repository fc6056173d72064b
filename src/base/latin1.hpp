#pragma once
// Latin-1 (ISO 8859-1) text to UTF-8 and back: every Latin-1 byte is the code
// point of the same value, so bytes from 0x80 up are two-byte sequences in
// UTF-8, and only the code points up to U+00FF have a Latin-1 byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwick {

inline std::string latin1_to_utf8(const std::vector<std::uint8_t>& data) {
    std::string out;
    out.reserve(data.size());
    for (std::uint8_t c : data) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The text in Latin-1, or nothing when it holds a character Latin-1 lacks.
inline std::optional<std::vector<std::uint8_t>> utf8_to_latin1(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            const auto next = static_cast<std::uint8_t>(text[++i]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            out.push_back(static_cast<std::uint8_t>(((c & 0x03) << 6) | (next & 0x3F)));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace penwick
