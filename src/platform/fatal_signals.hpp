#pragma once
// The fatal signals: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. Once a
// report is installed, the first thread a fatal signal hits runs it, on its
// alternate signal stack (platform/threads.hpp), and the process then ends
// with the installed exit code; any other thread hit meanwhile waits for
// that end, and a fault inside the report itself ends the process at once.
//
// Libraries may install handlers of their own later: the web engine's
// script engine does, for the faults it provokes on purpose, and passes
// every other fault on to the handler it found; but it asks for no alternate
// stack, so a stack overflow would kill the process before any handler ran.
// `reclaim_fatal_signals` puts the report back in front and keeps such a
// handler as the next in line: a fault goes to it first (on the alternate
// stack), and what it does not handle comes back to the report.
// Linux only: the Windows build has no program to report for.
#include <cstdint>

namespace penwick::platform {

struct FatalSignal {
    int number = 0;
    const char* name = "signal";  // "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT"
    bool has_address = false;     // the faulting address; none for SIGABRT
    std::uintptr_t address = 0;
};

// Runs inside the signal handler: async-signal-safe calls only, no
// allocation, no lock.
using FatalSignalReport = void (*)(const FatalSignal& signal);

// Installs `report` for every fatal signal, for the whole process.
void install_fatal_signal_report(FatalSignalReport report, int exit_code);

// Where a handler installed since has taken a fatal signal from the report,
// puts the report back in front of it, chaining to it. Cheap when nothing
// changed (a look at each signal); does nothing before a report is installed.
// Call from one thread at a time.
void reclaim_fatal_signals() noexcept;

}  // namespace penwick::platform
