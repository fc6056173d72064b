#include "platform/fatal_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "platform/threads.hpp"

namespace penwick::platform {
namespace {

FatalSignalReport installed_report = nullptr;
int installed_exit_code = 1;

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t SIGNAL_COUNT = sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0];

// The handler found in front of the report by `reclaim_fatal_signals`, per
// signal: the next in line. Empty (SIG_DFL) when there is none.
struct sigaction next_in_line[SIGNAL_COUNT];

// Set while this thread is inside the next handler: a call back from it is
// the fault it did not handle, and is reported.
thread_local bool in_next_handler = false;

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

std::size_t index_of(int number) {
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i)
        if (FATAL_SIGNALS[i] == number) return i;
    return SIGNAL_COUNT;
}

void on_fatal_signal(int number, siginfo_t* info, void* context);

bool is_report(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == on_fatal_signal;
}

bool is_handler(const struct sigaction& action) {
    if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// Gives the fault to the next handler first. True when it dealt with it: it
// returned, having moved the thread on, without giving up (putting the
// default action back). An abort is never dealt with that way.
bool next_handler_dealt_with(int number, siginfo_t* info, void* context) {
    const std::size_t index = index_of(number);
    if (in_next_handler || index == SIGNAL_COUNT) return false;
    const struct sigaction next = next_in_line[index];
    if (!is_handler(next)) return false;
    in_next_handler = true;
    if (next.sa_flags & SA_SIGINFO)
        next.sa_sigaction(number, info, context);
    else
        next.sa_handler(number);
    in_next_handler = false;
    if (number == SIGABRT) return false;
    struct sigaction now {};
    return ::sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_DFL;
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
    if (next_handler_dealt_with(number, info, context)) return;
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

void install_report_for(int number) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

}  // namespace

void install_fatal_signal_report(FatalSignalReport report, int exit_code) {
    installed_report = report;
    installed_exit_code = exit_code;
    for (int number : FATAL_SIGNALS) install_report_for(number);
}

void reclaim_fatal_signals() noexcept {
    if (!installed_report) return;
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
        struct sigaction current {};
        if (::sigaction(FATAL_SIGNALS[i], nullptr, &current) != 0) continue;
        if (is_report(current) && (current.sa_flags & SA_ONSTACK)) continue;
        if (!is_report(current)) next_in_line[i] = current;
        install_report_for(FATAL_SIGNALS[i]);
    }
}

}  // namespace penwick::platform
