#pragma once
// Threads: every thread the program starts takes an alternate signal stack
// before its body runs (`start_thread`, the task pool, the context thread),
// so a stack overflow on it still reaches the fatal-signal handler
// (platform/fatal_signals.hpp), which then has a stack to run on, and is
// reported instead of killing the process silently; the stack is given back
// when the thread ends. Windows has no alternate signal stacks: there
// install_thread_signal_stack does nothing.
//
// The rest has a Linux backend only; the Windows build has no program
// (see src/shell/CMakeLists.txt) and so no caller.
#include <cstddef>
#include <functional>
#include <thread>
#include <utility>

#include "base/result.hpp"

namespace penwick::platform {

// Gives the calling thread its alternate signal stack; a second call does nothing.
void install_thread_signal_stack();

// std::thread, with the alternate signal stack in place before `body` runs.
template <class F>
std::thread start_thread(F body) {
    return std::thread([body = std::move(body)]() mutable {
        install_thread_signal_stack();
        body();
    });
}

// Runs `body` on a new thread with a stack of `stack_bytes` (and its
// alternate signal stack) and waits for it to end. Fails with the system's
// text when no such thread can be started.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body);

// True on the process's main thread. Async-signal-safe.
bool on_main_thread() noexcept;

// The calling thread sleeps for good. Async-signal-safe.
[[noreturn]] void park_thread() noexcept;

}  // namespace penwick::platform
