#include "platform/threads.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace penwick::platform {
namespace {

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

void* run_body(void* data) {
    install_thread_signal_stack();
    (*static_cast<std::function<void()>*>(data))();
    return nullptr;
}

}  // namespace

void install_thread_signal_stack() {
    thread_local ThreadSignalStack stack;
    (void)stack;
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (status == 0) status = pthread_create(&thread, &attributes, run_body, &body);
    pthread_attr_destroy(&attributes);
    if (status != 0) return fail(std::strerror(status));
    pthread_join(thread, nullptr);
    return {};
}

bool on_main_thread() noexcept { return ::gettid() == ::getpid(); }

void park_thread() noexcept {
    for (;;) ::pause();
}

}  // namespace penwick::platform
