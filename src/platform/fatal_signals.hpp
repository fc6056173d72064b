#pragma once
// The fatal signals: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. Once a
// report is installed, the first thread a fatal signal hits runs it, on its
// alternate signal stack (platform/threads.hpp), and the process then ends
// with the installed exit code; any other thread hit meanwhile waits for
// that end, and a fault inside the report itself ends the process at once.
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

}  // namespace penwick::platform
