#pragma once
// Fatal errors: broken invariants and failures the program does not handle.
//
// `fatal(message)` throws a FatalError that carries where it was raised. The
// thread's top level (the event loop, a runtime task, a plain thread started
// with `spawn_thread`) catches it and hands it to the installed reporter, the
// crash hook. On the main thread the process then ends with exit code 101; on
// any other thread only that thread's work ends.
#include <cstdio>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

#include "base/secret_values.hpp"

namespace penwick {

class FatalError : public std::runtime_error {
public:
    FatalError(std::string message, std::source_location where)
        : std::runtime_error(message), message_(std::move(message)), where_(where) {}
    const std::string& message() const { return message_; }
    const std::source_location& where() const { return where_; }

private:
    std::string message_;
    std::source_location where_;
};

[[noreturn]] inline void fatal(std::string message, std::source_location where = std::source_location::current()) {
    throw FatalError(std::move(message), where);
}

// What a fatal error is reported as: the location and, when there is one, the message.
struct FatalReport {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
    std::optional<std::string> message;
};

using FatalReporter = std::function<void(const FatalReport&)>;

namespace detail {
inline FatalReporter& fatal_reporter_slot() {
    static FatalReporter reporter;
    return reporter;
}
}  // namespace detail

// Installed once at process start (the crash hook); before that, reports go to stderr.
inline void set_fatal_reporter(FatalReporter reporter) { detail::fatal_reporter_slot() = std::move(reporter); }

// Hands a fatal error to the installed reporter; never throws.
inline void report_fatal(const FatalReport& report) noexcept {
    try {
        if (auto& reporter = detail::fatal_reporter_slot()) {
            reporter(report);
            return;
        }
        const std::string message = report.message ? without_secrets(*report.message) : std::string();
        std::fprintf(stderr, "fatal error at %s:%u:%u%s%s\n", report.file.c_str(), report.line, report.column,
                     report.message ? ": " : "", message.c_str());
    } catch (...) {
    }
}

inline FatalReport to_report(const FatalError& error) {
    return FatalReport{error.where().file_name(), error.where().line(), error.where().column(), error.message()};
}

// Runs `body`, reporting a FatalError or any other escaping exception as a fatal
// error of the calling thread. Answers false when the body ended that way.
template <class F>
bool run_reporting_fatal(F&& body, std::source_location where = std::source_location::current()) {
    try {
        body();
        return true;
    } catch (const FatalError& error) {
        report_fatal(to_report(error));
    } catch (const std::exception& error) {
        report_fatal(FatalReport{where.file_name(), where.line(), where.column(), std::string(error.what())});
    } catch (...) {
        report_fatal(FatalReport{where.file_name(), where.line(), where.column(), std::nullopt});
    }
    return false;
}

}  // namespace penwick
