#pragma once
// Text encodings of the sign-in: HTML escaping of the listener's error page,
// percent encoding of query values, and UTF-8 checks.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace penwick::auth {

// Replaces & < > " ' with their character references; all else is copied.
std::string html_escape(std::string_view text);

// Every byte but A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex). Answers
// the argument itself (moved, not copied) when nothing needs encoding.
std::string percent_encode(std::string text);

// Translates %XX escapes (either case) into bytes; an incomplete or invalid
// escape stays literal and "+" stays "+". Answers the argument itself when
// it holds no "%".
std::string percent_decode(std::string text);

// percent_decode, failing when the bytes are not valid UTF-8.
Result<std::string> percent_decode_utf8(std::string text);

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace penwick::auth
