#pragma once
// Diagnostic lines of the sign-in code: one line to standard error, written
// whole so lines of concurrent tasks do not interleave. Never pass a token:
// one that slips in with an answer's text is taken out all the same.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/secret_values.hpp"

namespace penwick::auth {

inline void print_line(std::string_view text) {
    std::string line = without_secrets(std::string(text));
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace penwick::auth
