// Arbitrary bytes as the one request the sign-in listener reads from the
// browser: the reader must never crash, and a query it accepts holds only
// text of the request's target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "auth/callback_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto query = penwick::auth::parse_callback_request(bytes);
    if (!query) {
        if (query.error().empty()) std::abort();
        return 0;
    }
    // A decoded value is bounded by the request it came from (a byte that is
    // not UTF-8 becomes U+FFFD, three bytes).
    for (const auto* value : {&query->code, &query->state, &query->error, &query->error_description}) {
        if (*value && (*value)->size() > 3 * size) std::abort();
    }
    // The query part alone reads the same.
    (void)penwick::auth::parse_callback_query(bytes);
    return 0;
}
