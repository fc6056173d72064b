#pragma once
// The application context is built on a thread of its own with a large stack.
#include <cstddef>
#include <functional>

#include "config/app_context.hpp"

namespace penwick::shell {

inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;

// Runs `build` on a new thread with an 8 MiB stack and waits for it. A thread
// that cannot be started is fatal ("unable to create thread with 8MiB
// stack: " and the cause). When the build ends with a fatal error (reported
// by the crash hook), one line on standard error says so and the process
// ends with exit code 101.
config::AppContext build_context_on_large_stack(std::function<config::AppContext()> build);

}  // namespace penwick::shell
