#include "shell/trigger_call.hpp"

#include <cstdio>

#include "platform/trigger_command.hpp"

namespace penwick::shell {

bool is_trigger_call(int argc, char** argv) noexcept {
    return argc == 2 && argv[1] && platform::TRIGGER_ARGUMENT == argv[1];
}

int run_trigger_call() {
    auto pressed = platform::send_trigger_press();
    if (pressed) return 0;
    std::fprintf(stderr, "%s\n", pressed.error().c_str());
    return 1;
}

}  // namespace penwick::shell
