#include "host/page_trace.hpp"

#include <cstdio>
#include <mutex>
#include <string>

#include "base/test_switch.hpp"

namespace penwick::host {

void trace_page_script(std::string_view window_label, std::string_view script) {
    static std::FILE* const trace = [] {
        const char* path = test_switch("PENWICK_PAGE_TRACE");
        return path && *path ? std::fopen(path, "ae") : nullptr;
    }();
    if (!trace) return;
    std::string line(window_label);
    line += '\t';
    for (const char c : script) {
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    line += '\n';
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), trace);
    std::fflush(trace);
}

}  // namespace penwick::host
