#pragma once
// Outside text (a name the page sent, the body of a service's answer) put
// into one of the program's own messages: cleaned of the run's secret values
// first, then cut to a bound, so an answer of 50 MB or a command name of
// 100 MB comes back as a readable message of a few kilobytes.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/secret_values.hpp"

namespace penwick {

inline constexpr std::size_t MAX_ECHO_BYTES = 4096;

// `text` when it fits in `limit` bytes; otherwise its first bytes up to a
// character boundary, then "… (N more bytes)", counting `omitted` bytes left
// off before the text came here.
inline std::string bounded_text(std::string_view text, std::size_t limit = MAX_ECHO_BYTES, std::size_t omitted = 0) {
    if (text.size() <= limit && omitted == 0) return std::string(text);
    std::size_t cut = std::min(limit, text.size());
    // Back to the start of a UTF-8 sequence, so no character is split.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "\xE2\x80\xA6 (" + std::to_string(text.size() - cut + omitted) +
           " more bytes)";
}

// Outside text for a message: secrets removed, then bounded. Secrets go
// first (a secret cut in two would no longer be found), but only from the
// part that can be shown: the bound and room for a secret that crosses it.
// `omitted` counts bytes of the outside text that were never kept.
inline std::string echo_of(std::string_view outside, std::size_t limit = MAX_ECHO_BYTES, std::size_t omitted = 0) {
    const std::string_view shown = outside.substr(0, limit + longest_secret_bytes());
    return bounded_text(without_secrets(std::string(shown)), limit, omitted + (outside.size() - shown.size()));
}

}  // namespace penwick
