#pragma once
// An alternate signal stack for the calling thread, so a stack overflow on it
// still reaches the fatal-signal handler (which then has a stack to run on)
// and is reported instead of killing the process silently. Every thread the
// program starts takes one (`start_thread`, the task pool, the context
// thread); the stack is given back when the thread ends. Windows has no
// alternate signal stacks: there the calls do nothing.
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>

namespace penwick {

#ifndef _WIN32
namespace detail {
struct ThreadSignalStack {
    std::unique_ptr<char[]> memory;
    ThreadSignalStack() {
        const long minimum = ::sysconf(_SC_SIGSTKSZ);
        const std::size_t size =
            std::max<std::size_t>(64 * 1024, minimum > 0 ? 4 * static_cast<std::size_t>(minimum) : 0);
        memory.reset(new (std::nothrow) char[size]);
        if (!memory) return;
        stack_t stack{};
        stack.ss_sp = memory.get();
        stack.ss_size = size;
        if (::sigaltstack(&stack, nullptr) != 0) memory.reset();
    }
    ~ThreadSignalStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;
};
}  // namespace detail

// Gives the calling thread its alternate signal stack; a second call does nothing.
inline void install_thread_signal_stack() {
    thread_local detail::ThreadSignalStack stack;
    (void)stack;
}
#else
inline void install_thread_signal_stack() {}
#endif

// std::thread, with the alternate signal stack in place before `body` runs.
template <class F>
std::thread start_thread(F body) {
    return std::thread([body = std::move(body)]() mutable {
        install_thread_signal_stack();
        body();
    });
}

}  // namespace penwick
