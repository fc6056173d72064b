// Asks the accessibility answer once per line read on standard input and
// prints what it got, for the desktop tests and for trying real programs:
//   ready                                  once the focus is followed
//   window CLASS pid PID                   the focused window
//   answer editable=0|1 ms=N TEXT          the focused control's selection
//   none ms=N REASON                       no answer
// Line breaks in TEXT are written as \n.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/accessibility.hpp"
#include "platform/focused_window.hpp"

namespace {

std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace

int main() {
    using namespace penwick::platform;
    follow_accessible_focus();
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        auto window = focused_window();
        if (!window) {
            std::printf("window ? pid 0\nnone ms=0 %s\n", window.error().c_str());
            std::fflush(stdout);
            continue;
        }
        std::printf("window %s pid %d\n", window->window_class.c_str(), window->process_id);
        const auto started = std::chrono::steady_clock::now();
        auto answer = accessible_selection(*window, ACCESSIBLE_ANSWER_BOUND);
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (answer)
            std::printf("answer editable=%d ms=%.1f %s\n", answer->editable ? 1 : 0, ms,
                        one_line(answer->text).c_str());
        else
            std::printf("none ms=%.1f %s\n", ms, answer.error().c_str());
        std::fflush(stdout);
    }
    return 0;
}
