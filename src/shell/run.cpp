#include "shell/run.hpp"

#include <pthread.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/fatal.hpp"
#include "host/gtk_host.hpp"
#include "shell/crash_hook.hpp"
#include "shell/dispatcher.hpp"
#include "shell/managed_state.hpp"
#include "shell/plugins.hpp"
#include "shell/setup.hpp"

namespace penwick::shell {

namespace {

const std::string RUN_FAILED = "running the application failed; check penwick-crash.log next to the executable: ";

struct ContextJob {
    std::function<config::AppContext()> build;
    std::optional<config::AppContext> context;
};

void* context_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    run_reporting_fatal([job] { job->context.emplace(job->build()); });
    return nullptr;
}

[[noreturn]] void end_process(int code) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::fflush(nullptr);
    // Worker threads may still be running: leave without static destructors.
    ::_exit(code);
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
        end_process(FATAL_EXIT_CODE);
    }
    return std::move(*job.context);
}

void run() {
    auto plugins = build_plugins();

    auto state = std::make_shared<runtime::StateRegistry>();
    register_managed_state(*state);

    host::HostConfig host;
    host.invoke = Dispatcher(command_table(), state, plugins).hook();
    host.setup = [state, plugins](host::App& app) { return setup_app(app, *state, *plugins); };
    host.on_window_event = [](host::App& app, const host::WindowEvent& event) { handle_window_event(app, event); };

    host.context = build_context_on_large_stack([] { return config::generated_context(config::embedded_assets()); });

    // Whatever ends the loop abnormally (the display cannot be opened, a
    // window cannot be built, set-up fails, a loop callback fails) ends the
    // process as a fatal error of the main thread.
    int code = 0;
    try {
        code = host::run_host(std::move(host));
    } catch (const FatalError& failure) {
        fatal(RUN_FAILED + failure.message());
    } catch (const std::exception& failure) {
        fatal(RUN_FAILED + failure.what());
    }
    end_process(code);
}

void main_entry() {
    install_crash_hook();
    run_reporting_fatal([] { run(); });
    // A fatal error on the main thread has ended the process already; this is
    // only reached when no crash hook ended it.
    end_process(FATAL_EXIT_CODE);
}

}  // namespace penwick::shell
