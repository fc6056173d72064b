#include "shell/crash_hook.hpp"

#include <spdlog/spdlog.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "base/secret_values.hpp"
#include "base/test_switch.hpp"
#include "platform/fatal_signals.hpp"
#include "platform/files.hpp"
#include "platform/message_box.hpp"
#include "platform/process.hpp"
#include "platform/threads.hpp"

namespace penwick::shell {

namespace {

// An argument of execve may not exceed 128 KiB; the box shows at most this much.
constexpr std::size_t MAX_SHOWN_BYTES = 32 * 1024;
// Location written for failures that carry none (uncaught exceptions, signals).
constexpr const char* UNKNOWN_FILE = "<unknown>";

// Everything the hook needs at crash time, prepared when it is installed and
// kept in static storage, so the signal path neither allocates nor locks.
struct Prepared {
    char log_path[PATH_MAX] = {};  // empty: no crash log
    bool dialog_enabled = true;
};
Prepared prepared;
std::once_flag prepared_once;

bool copy_path(char (&target)[PATH_MAX], const std::string& source) {
    if (source.size() + 1 > sizeof(target)) return false;
    std::memcpy(target, source.c_str(), source.size() + 1);
    return true;
}

void prepare() {
    std::call_once(prepared_once, [] {
        const char* no_dialog = test_switch("PENWICK_NO_CRASH_DIALOG");
        prepared.dialog_enabled = !(no_dialog && std::strcmp(no_dialog, "1") == 0);

        if (auto log = crash_log_path()) copy_path(prepared.log_path, log->string());
    });
}

// --- async-signal-safe pieces -------------------------------------------------

// Runs the program itself again as the crash box (CRASH_DIALOG_ARGUMENT) and
// waits until the user closes it. The box is drawn outside the failing
// process and needs no file but the executable.
void show_box(const char* text) noexcept {
    if (!prepared.dialog_enabled) return;
    char program[] = "penwick";
    // The arguments are char* but neither string is changed.
    char* argv[] = {program, const_cast<char*>(CRASH_DIALOG_ARGUMENT), const_cast<char*>(text), nullptr};
    platform::run_self_and_wait(argv);
}

// A fixed buffer written with plain copies, for the signal path.
struct SignalText {
    char data[4096];
    std::size_t size = 0;
    void add(const char* text) {
        while (*text && size + 1 < sizeof(data)) data[size++] = *text++;
        data[size] = '\0';
    }
    void add_number(unsigned long value, unsigned base) {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && count < 32);
        if (base == 16) add("0x");
        char out[34];
        int n = 0;
        while (count) out[n++] = digits[--count];
        out[n] = '\0';
        add(out);
    }
};
SignalText signal_text;

// The report of a fatal signal; the platform ends the process after it.
void report_fatal_signal(const platform::FatalSignal& signal) {
    signal_text.add("Penwick crashed:\npanicked at ");
    signal_text.add(UNKNOWN_FILE);
    signal_text.add(":0:0:\nfatal signal ");
    signal_text.add(signal.name);
    signal_text.add(" (");
    signal_text.add_number(static_cast<unsigned long>(signal.number), 10);
    signal_text.add(")");
    if (signal.has_address) {
        signal_text.add(" at address ");
        signal_text.add_number(static_cast<unsigned long>(signal.address), 16);
    }
    const std::size_t text_size = signal_text.size;
    signal_text.add("\n");
    platform::append_to_file(prepared.log_path, signal_text.data, signal_text.size);
    signal_text.data[text_size] = '\0';
    show_box(signal_text.data);
}

// --- the ordinary path ----------------------------------------------------------

FatalReport describe_current_exception() {
    FatalReport report{UNKNOWN_FILE, 0, 0, std::nullopt};
    auto current = std::current_exception();
    if (!current) {
        report.message = "terminate called without an active exception";
        return report;
    }
    try {
        std::rethrow_exception(current);
    } catch (const FatalError& error) {
        report = to_report(error);
    } catch (const std::exception& error) {
        report.message = std::string("uncaught exception: ") + error.what();
    } catch (...) {
        report.message = "uncaught exception of unknown type";
    }
    return report;
}

thread_local bool terminating = false;

[[noreturn]] void on_terminate() noexcept {
    if (terminating) exit_process(FATAL_EXIT_CODE);  // terminate inside the report itself
    terminating = true;
    FatalReport report{UNKNOWN_FILE, 0, 0, std::string("uncaught exception")};
    try {
        report = describe_current_exception();
    } catch (...) {
    }
    crash_hook(report);
    if (platform::on_main_thread()) exit_process(FATAL_EXIT_CODE);
    platform::park_thread();
}

void report_and_end_main_thread(const FatalReport& report) {
    crash_hook(report);
    if (platform::on_main_thread()) exit_process(FATAL_EXIT_CODE);
}

}  // namespace

std::string crash_text(const FatalReport& report) {
    std::string text = "Penwick crashed:\npanicked at ";
    text += report.file;
    text += ':';
    text += std::to_string(report.line);
    text += ':';
    text += std::to_string(report.column);
    if (report.message) {
        text += ":\n";
        text += *report.message;
    }
    return text;
}

std::optional<std::filesystem::path> crash_log_path() {
    auto exe = platform::running_executable();
    if (!exe) return std::nullopt;
    return exe->parent_path() / CRASH_LOG_FILE_NAME;
}

void append_crash_log(const std::filesystem::path& log, const std::string& text) noexcept {
    try {
        std::string line = text + "\n";
        platform::append_to_file(log.c_str(), line.data(), line.size());
    } catch (...) {
    }
}

void crash_hook(const FatalReport& report) noexcept {
    try {
        prepare();
        // A message built from an answer may hold a token: never in the log or the box.
        const std::string text = without_secrets(crash_text(report));
        if (prepared.log_path[0]) append_crash_log(prepared.log_path, text);
        show_box(text.substr(0, MAX_SHOWN_BYTES).c_str());
    } catch (...) {
        // The hook never fails: a report it cannot make is dropped.
    }
}

bool is_crash_dialog_call(int argc, char** argv) noexcept {
    return argc >= 2 && std::strcmp(argv[1], CRASH_DIALOG_ARGUMENT) == 0;
}

int run_crash_dialog(int argc, char** argv) {
    if (argc != 3) return 2;
    return platform::show_message_box(CRASH_DIALOG_TITLE, argv[2], platform::MessageBoxIcon::Error) ? 0 : 1;
}

void exit_process(int code) noexcept {
    try {
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void install_crash_hook() {
    prepare();
    set_fatal_reporter(report_and_end_main_thread);
    std::set_terminate(on_terminate);

    // A stack overflow on the main thread still reaches the handler; every
    // thread the program starts takes its own alternate stack the same way.
    platform::install_thread_signal_stack();
    platform::install_fatal_signal_report(report_fatal_signal, FATAL_EXIT_CODE);
}

}  // namespace penwick::shell
