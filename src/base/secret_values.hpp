#pragma once
// The secret values of this run: the access and refresh tokens and the
// sign-in's authorization code (with its verifier). Whoever receives one
// remembers it here; every text that goes out of the program (standard
// error, the crash log and its box, the page) is passed through
// `without_secrets`, so a service that echoes a request back cannot put a
// token in front of anybody.
//
// Values are kept for the whole run, also after they were replaced or
// cleared: a token given up by the program may still be valid at the
// service. The newest SECRETS_KEPT values are kept.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace penwick {

// What stands in a text where a secret value was.
inline constexpr std::string_view SECRET_MARKER = "[secret]";
// Shorter values are no secrets worth the name and would match ordinary
// words; real tokens and codes are far longer.
inline constexpr std::size_t MIN_SECRET_BYTES = 8;
inline constexpr std::size_t SECRETS_KEPT = 32;

namespace detail {
struct SecretValues {
    std::mutex mutex;
    std::deque<std::string> values;  // oldest first
};
inline SecretValues& secret_values() {
    // Never destroyed: threads may still print while the process ends.
    static auto* values = new SecretValues;
    return *values;
}
}  // namespace detail

inline void remember_secret(std::string_view value) {
    if (value.size() < MIN_SECRET_BYTES) return;
    auto& secrets = detail::secret_values();
    std::lock_guard lock(secrets.mutex);
    auto& values = secrets.values;
    if (std::find(values.begin(), values.end(), value) != values.end()) return;
    if (values.size() >= SECRETS_KEPT) values.pop_front();
    values.emplace_back(value);
}

// The length of the longest remembered secret, 0 with none.
inline std::size_t longest_secret_bytes() {
    auto& secrets = detail::secret_values();
    std::lock_guard lock(secrets.mutex);
    std::size_t longest = 0;
    for (const auto& value : secrets.values) longest = std::max(longest, value.size());
    return longest;
}

// `text` with every remembered secret replaced by SECRET_MARKER.
inline std::string without_secrets(std::string text) {
    auto& secrets = detail::secret_values();
    std::lock_guard lock(secrets.mutex);
    if (secrets.values.empty()) return text;
    // Longest first, so of a value inside another nothing is left around the marker.
    std::vector<const std::string*> order;
    for (const auto& value : secrets.values) order.push_back(&value);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->size() > b->size(); });
    for (const std::string* secret : order) {
        for (auto at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at + SECRET_MARKER.size()))
            text.replace(at, secret->size(), SECRET_MARKER);
    }
    return text;
}

}  // namespace penwick
