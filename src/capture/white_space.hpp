#pragma once
// Unicode White_Space at the ends of UTF-8 text.
#include <string_view>

namespace penwick::capture {

// `text` without the White_Space characters at both ends. Bytes that are not
// valid UTF-8 count as content.
std::string_view trim_white_space(std::string_view text);

inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace penwick::capture
