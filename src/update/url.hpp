#pragma once
// Absolute URL parsing for update endpoints.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace penwick::update {

struct Url {
    std::string text;    // as given
    std::string scheme;  // lower case
    std::string host;
};

// Parses an absolute URL of any scheme; the error is the parser's text
// ("Bad scheme" for a text without one, such as a bare path).
Result<Url> parse_url(std::string_view text);

}  // namespace penwick::update
