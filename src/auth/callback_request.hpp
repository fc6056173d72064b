#pragma once
// Reading the one request the browser sends to the sign-in's listener: the
// first line's target, and of its query the four keys the flow reads.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace penwick::auth {

// The values of a callback request's query that the flow reads.
struct CallbackQuery {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

// Reads the first line of a callback request: the query's known keys, or
// "Invalid callback request" / "No query parameters in callback".
Result<CallbackQuery> parse_callback_request(std::string_view bytes);

// Reads a query text ("a=1&b=2") for the four keys.
CallbackQuery parse_callback_query(std::string_view query);

}  // namespace penwick::auth
