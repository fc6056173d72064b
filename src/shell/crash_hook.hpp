#pragma once
// The crash hook: reports every fatal error of the process.
//
// A fatal error is a `penwick::fatal` reported through `report_fatal`, an
// exception nobody caught (std::terminate) or a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT). Each one appends its crash text and a newline to
// "penwick-crash.log" next to the executable (created when missing, never
// truncated) and shows the text in a modal "Penwick - Crash" message box.
//
// A text is cleaned of the run's secret values (base/secret_values.hpp)
// before it is written or shown. A fatal signal is reported also when a
// library (the web engine) installed a handler after the hook: the host
// puts the hook back in front once the engine is up
// (platform::reclaim_fatal_signals).
//
// After the report a fatal error on the main thread ends the process with
// exit code 101. A `report_fatal` on another thread ends only that thread's
// work (the runtime's task, the plain thread) and the process goes on; an
// uncaught exception on another thread cannot be unwound, so that thread is
// parked for good while the rest of the process goes on. A fatal signal ends
// the process with 101 whichever thread it hits: its memory is not to be
// trusted any more.
//
// The message box runs in a child process: the program's own executable
// started again with CRASH_DIALOG_ARGUMENT and the text, so it works from any
// thread, while the event loop is busy, and from a signal handler, and needs
// no second file. A program that installs the hook must therefore hand that
// call to `run_crash_dialog` first thing in main. The failing thread waits
// until the user closes the box. With no display the box is skipped.
//
// Development and test builds only (PENWICK_TEST_SWITCHES):
// PENWICK_NO_CRASH_DIALOG=1 suppresses the message box (tests and CI, which
// must never block on a dialog). It is read when the hook is installed.
#include <filesystem>
#include <optional>
#include <string>

#include "base/fatal.hpp"

namespace penwick::shell {

inline constexpr const char* CRASH_LOG_FILE_NAME = "penwick-crash.log";
inline constexpr const char* CRASH_DIALOG_TITLE = "Penwick - Crash";
inline constexpr int FATAL_EXIT_CODE = 101;

// "Penwick crashed:\npanicked at FILE:LINE:COLUMN" and, with a message, ":\nMESSAGE".
std::string crash_text(const FatalReport& report);

// "penwick-crash.log" in the directory of the running executable; none when
// the executable's path cannot be read.
std::optional<std::filesystem::path> crash_log_path();

// Appends `text` and one newline to the log in a single write. Failures are ignored.
void append_crash_log(const std::filesystem::path& log, const std::string& text) noexcept;

// Writes the crash text to the log and shows the message box, waiting for the
// user to close it. Never throws and never raises a second fatal error; it
// does not end the process (the installed reporter does that).
void crash_hook(const FatalReport& report) noexcept;

// Installs the hook for the whole process: the fatal reporter, the terminate
// handler and the fatal signals. Call it first thing on the main thread.
void install_crash_hook();

// The argument that makes the program draw the crash box: "PROGRAM
// --crash-dialog TEXT".
inline constexpr const char* CRASH_DIALOG_ARGUMENT = "--crash-dialog";

// True when main was called to draw the crash box.
bool is_crash_dialog_call(int argc, char** argv) noexcept;

// Shows the "Penwick - Crash" box with the text and returns the exit code
// once the user has closed it (1 when no display could be opened).
int run_crash_dialog(int argc, char** argv);

// Flushes the logs and standard streams and ends the process with `code` at
// once. Other threads may still be running, so no static destructor runs.
[[noreturn]] void exit_process(int code) noexcept;

}  // namespace penwick::shell
