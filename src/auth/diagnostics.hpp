#pragma once
// Diagnostic lines of the sign-in code: one line to standard error, written
// whole so lines of concurrent tasks do not interleave. Never pass a token.
#include <cstdio>
#include <string>
#include <string_view>

namespace penwick::auth {

inline void print_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace penwick::auth
