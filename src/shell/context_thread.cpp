#include "shell/context_thread.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "base/fatal.hpp"
#include "platform/threads.hpp"
#include "shell/crash_hook.hpp"

namespace penwick::shell {

config::AppContext build_context_on_large_stack(std::function<config::AppContext()> build) {
    std::optional<config::AppContext> context;
    auto started = platform::run_on_thread_with_stack(CONTEXT_THREAD_STACK_BYTES,
                                                      [&] { run_reporting_fatal([&] { context.emplace(build()); }); });
    if (!started) fatal("unable to create thread with 8MiB stack: " + started.error());
    if (!context) {
        std::fputs("error while running the application: the generated context failed during creation\n", stderr);
        exit_process(FATAL_EXIT_CODE);
    }
    return std::move(*context);
}

}  // namespace penwick::shell
