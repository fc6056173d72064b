#pragma once
// Runs a shell command of the test (xprop, xwininfo, …) and answers what it printed.
#include <array>
#include <cstdio>
#include <string>

inline std::string run_command(const std::string& command) {
    std::array<char, 4096> buffer;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    while (auto n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}
