// A small program with the crash hook installed, made to fail on purpose.
//
//   crash_probe MODE
//
// Before a failure that carries a location it prints the crash text the log
// should gain, one line per crash, with "\n" written as "\\n". Modes:
//   main-fatal           a fatal error on the main thread
//   worker-then-main     a fatal error in a runtime task, then one on the main thread
//   worker-fatal         a fatal error in a runtime task; then it serves a command
//   worker-uncaught      an uncaught exception on a plain thread; then it serves a command
//   main-uncaught        an uncaught exception on the main thread
//   segv                 a write through a null pointer
//   task-overflow        a stack overflow in a runtime task
//   thread-overflow      a stack overflow on a plain thread of the runtime
//   context-fails        a fatal error while the application context is built
//   context-stack        prints the stack size the context is built with
//   secret-fatal         a fatal error whose message holds a token the run
//                        knows; the announced text has it as it should be logged
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "base/secret_values.hpp"
#include "runtime/runtime.hpp"
#include "runtime/signal.hpp"
#include "runtime/thread.hpp"
#include "shell/context_thread.hpp"
#include "shell/crash_hook.hpp"
#include "shell/dispatcher.hpp"
#include "shell/forced_fault.hpp"
#include "shell/plugins.hpp"
#include "shell/state.hpp"
#include "shell/state_registration.hpp"
#include "support/fake_app.hpp"

using namespace penwick;

namespace {

void announce(const std::source_location& where, const std::string& message) {
    std::string text = shell::crash_text(FatalReport{where.file_name(), where.line(), where.column(), message});
    std::string escaped;
    for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::cout << escaped << std::endl;
}

[[noreturn]] void fail_here(const std::string& message) {
    const auto where = std::source_location::current();
    announce(where, message);
    fatal(message, where);
}

std::size_t log_size() {
    std::error_code error;
    auto log = shell::crash_log_path();
    auto size = log ? std::filesystem::file_size(*log, error) : 0;
    return error ? 0 : size;
}

void wait_for_log_growth(std::size_t before) {
    for (int i = 0; i < 500 && log_size() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class PrintingResponder : public host::Responder {
public:
    void respond(Result<OrderedJson> answer) override {
        std::cout << "answer " << (answer ? answer->dump() : "error " + answer.error()) << std::endl;
        done.raise();
    }
    runtime::OnceSignal done;
};

// Proves the process still serves page calls.
int serve_one_command() {
    auto state = std::make_shared<runtime::StateRegistry>();
    shell::register_managed_state(*state);
    host::FakeApp app;
    shell::Dispatcher dispatcher(shell::command_table(), state, std::make_shared<shell::Plugins>());
    auto responder = std::make_shared<PrintingResponder>();
    dispatcher.invoke_handler(app, host::Invocation{"set_keep_window", Json{{"keep", true}}, "main", responder});
    if (!responder->done.wait_for(std::chrono::seconds(10))) return 3;
    return state->get<shell::KeepWindow>().value.load() ? 0 : 4;
}

void fail_in_task() {
    const auto before = log_size();
    runtime::Runtime::global().spawn([] { fail_here("forced failure in a task"); });
    wait_for_log_growth(before);
}

}  // namespace

int main(int argc, char** argv) {
    // Like the program, the probe draws its own crash box when started again for it.
    if (shell::is_crash_dialog_call(argc, argv)) return shell::run_crash_dialog(argc, argv);
    shell::install_crash_hook();
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "main-fatal") {
        run_reporting_fatal([] { fail_here("forced failure on the main thread"); });
        return 0;  // not reached: the hook ends the process
    }
    if (mode == "worker-then-main") {
        fail_in_task();
        run_reporting_fatal([] { fail_here("forced failure on the main thread"); });
        return 0;
    }
    if (mode == "worker-fatal") {
        fail_in_task();
        return serve_one_command();
    }
    if (mode == "worker-uncaught") {
        const auto before = log_size();
        std::thread([] { throw std::runtime_error("thrown on a plain thread"); }).detach();
        wait_for_log_growth(before);
        return serve_one_command();
    }
    if (mode == "main-uncaught") {
        throw std::runtime_error("thrown on the main thread");
    }
    if (mode == "secret-fatal") {
        const std::string token = "rt-crash-probe-0123456789";
        remember_secret(token);
        run_reporting_fatal([&] {
            const auto where = std::source_location::current();
            announce(where, "Token refresh error: {\"refresh_token\":\"[secret]\"}");
            fatal("Token refresh error: {\"refresh_token\":\"" + token + "\"}", where);
        });
        return 0;
    }
    if (mode == "context-fails") {
        shell::build_context_on_large_stack(
            []() -> config::AppContext { fail_here("the context could not be built"); });
        return 0;
    }
    if (mode == "context-stack") {
        shell::build_context_on_large_stack([] {
            pthread_attr_t attributes;
            std::size_t size = 0;
            if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                pthread_attr_getstacksize(&attributes, &size);
                pthread_attr_destroy(&attributes);
            }
            std::cout << "stack " << size << std::endl;
            return config::AppContext{};
        });
        return 0;
    }
    if (mode == "task-overflow" || mode == "thread-overflow") {
        if (mode == "task-overflow")
            runtime::Runtime::global().spawn([] { shell::overflow_stack(); });
        else
            runtime::spawn_thread([] { shell::overflow_stack(); });
        std::this_thread::sleep_for(std::chrono::seconds(20));
        return 0;  // not reached: the signal handler ends the process
    }
    if (mode == "segv") {
        *static_cast<volatile int*>(nullptr) = 1;
        return 0;
    }
    return 2;
}
