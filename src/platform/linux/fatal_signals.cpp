#include "platform/fatal_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/threads.hpp"

namespace penwick::platform {
namespace {

FatalSignalReport installed_report = nullptr;
int installed_exit_code = 1;

// The thread that reports; 0 until a fatal signal came.
std::atomic<pid_t> reporting_thread{0};

const char* signal_name(int number) {
    switch (number) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
    }
    return "signal";
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
    const pid_t self = ::gettid();
    pid_t expected = 0;
    if (!reporting_thread.compare_exchange_strong(expected, self)) {
        if (expected == self) ::_exit(installed_exit_code);  // a fault while reporting one
        park_thread();                                       // another thread reports, then ends the process
    }
    FatalSignal signal;
    signal.number = number;
    signal.name = signal_name(number);
    if (number != SIGABRT && info) {
        signal.has_address = true;
        signal.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    }
    if (installed_report) installed_report(signal);
    ::_exit(installed_exit_code);
}

}  // namespace

void install_fatal_signal_report(FatalSignalReport report, int exit_code) {
    installed_report = report;
    installed_exit_code = exit_code;
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(number, &action, nullptr);
}

}  // namespace penwick::platform
