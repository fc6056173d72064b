#include "shell/crash_hook.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "base/test_switch.hpp"
#include "platform/message_box.hpp"
#include "platform/threads.hpp"

extern char** environ;

namespace penwick::shell {

namespace {

// An argument of execve may not exceed 128 KiB; the box shows at most this much.
constexpr std::size_t MAX_SHOWN_BYTES = 32 * 1024;
// Location written for failures that carry none (uncaught exceptions, signals).
constexpr const char* UNKNOWN_FILE = "<unknown>";
// The running program's own file, even when an update has replaced it on disk
// since the start.
constexpr const char* SELF_EXECUTABLE = "/proc/self/exe";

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

        std::error_code error;
        auto exe = std::filesystem::read_symlink(SELF_EXECUTABLE, error);
        if (error) return;
        copy_path(prepared.log_path, (exe.parent_path() / CRASH_LOG_FILE_NAME).string());
    });
}

// --- async-signal-safe pieces -------------------------------------------------

void append_raw(const char* path, const char* data, std::size_t size) noexcept {
    if (!path[0]) return;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

// Runs the program itself again as the crash box (CRASH_DIALOG_ARGUMENT) and
// waits until the user closes it. The box is drawn outside the failing
// process and needs no file but the executable. The child keeps standard
// input, output and error only.
void show_box(const char* text) noexcept {
    if (!prepared.dialog_enabled) return;
    char program[] = "penwick";
    // execve takes char* but changes neither string.
    char* argv[] = {program, const_cast<char*>(CRASH_DIALOG_ARGUMENT), const_cast<char*>(text), nullptr};
    pid_t child = ::_Fork();
    if (child < 0) return;
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close_range(3, ~0U, 0);
        ::execve(SELF_EXECUTABLE, argv, environ);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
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

std::atomic<pid_t> signal_owner{0};

void on_fatal_signal(int number, siginfo_t* info, void*) {
    const pid_t self = ::gettid();
    pid_t expected = 0;
    if (!signal_owner.compare_exchange_strong(expected, self)) {
        if (expected == self) ::_exit(FATAL_EXIT_CODE);  // a fault while reporting one
        for (;;) ::pause();                              // another thread reports, then ends the process
    }
    signal_text.add("Penwick crashed:\npanicked at ");
    signal_text.add(UNKNOWN_FILE);
    signal_text.add(":0:0:\nfatal signal ");
    signal_text.add(signal_name(number));
    signal_text.add(" (");
    signal_text.add_number(static_cast<unsigned long>(number), 10);
    signal_text.add(")");
    if (number != SIGABRT && info) {
        signal_text.add(" at address ");
        signal_text.add_number(reinterpret_cast<unsigned long>(info->si_addr), 16);
    }
    const std::size_t text_size = signal_text.size;
    signal_text.add("\n");
    append_raw(prepared.log_path, signal_text.data, signal_text.size);
    signal_text.data[text_size] = '\0';
    show_box(signal_text.data);
    ::_exit(FATAL_EXIT_CODE);
}

// --- the ordinary path ----------------------------------------------------------

[[noreturn]] void park_thread() noexcept {
    for (;;) ::pause();
}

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
    if (on_main_thread()) exit_process(FATAL_EXIT_CODE);
    park_thread();
}

void report_and_end_main_thread(const FatalReport& report) {
    crash_hook(report);
    if (on_main_thread()) exit_process(FATAL_EXIT_CODE);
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
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return exe.parent_path() / CRASH_LOG_FILE_NAME;
}

void append_crash_log(const std::filesystem::path& log, const std::string& text) noexcept {
    try {
        std::string line = text + "\n";
        append_raw(log.c_str(), line.data(), line.size());
    } catch (...) {
    }
}

void crash_hook(const FatalReport& report) noexcept {
    try {
        prepare();
        const std::string text = crash_text(report);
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

bool on_main_thread() noexcept { return ::gettid() == ::getpid(); }

void exit_process(int code) noexcept {
    try {
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(code);
}

void install_crash_hook() {
    prepare();
    set_fatal_reporter(report_and_end_main_thread);
    std::set_terminate(on_terminate);

    // A stack overflow on the main thread still reaches the handler; every
    // thread the program starts takes its own alternate stack the same way.
    install_thread_signal_stack();

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(number, &action, nullptr);
}

}  // namespace penwick::shell
