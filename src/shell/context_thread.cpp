#include "shell/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/fatal.hpp"
#include "platform/threads.hpp"
#include "shell/crash_hook.hpp"

namespace penwick::shell {

namespace {

struct ContextJob {
    std::function<config::AppContext()> build;
    std::optional<config::AppContext> context;
};

void* context_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    install_thread_signal_stack();
    run_reporting_fatal([job] { job->context.emplace(job->build()); });
    return nullptr;
}

}  // namespace

config::AppContext build_context_on_large_stack(std::function<config::AppContext()> build) {
    ContextJob job{std::move(build), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_BYTES);
    pthread_t thread{};
    if (status == 0) status = pthread_create(&thread, &attributes, context_thread, &job);
    pthread_attr_destroy(&attributes);
    if (status != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(status));
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fputs("error while running the application: the generated context failed during creation\n", stderr);
        exit_process(FATAL_EXIT_CODE);
    }
    return std::move(*job.context);
}

}  // namespace penwick::shell
