#pragma once
// The result of every operation whose failure is one of the system's texts.
#include <expected>
#include <string>

namespace penwick {

template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for the failure side: `return fail("Invalid appearance value: '" + v + "'");`
inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace penwick
