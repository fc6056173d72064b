// Loaded into the program with LD_PRELOAD by the streaming benchmarks: times
// every streamed token from the development service's write to the moment the
// page's event handler has run, without anything in the program or the page
// knowing it is measured.
//
// The host hands each event to the page with
// webkit_web_view_evaluate_javascript(); the page's bridge calls its handlers
// synchronously from that script. This wrapper takes the call, and for an
// "llm-chunk" whose token is a stamp of the service ("stamp": true in a run
// script: the service's steady-clock nanoseconds) it
//  - notes the time the host passed the script on (CLOCK_MONOTONIC),
//  - runs the same script followed by `return Date.now()`, which the page
//    evaluates after its handlers returned, and
//  - notes the time the answer came back to the host's main loop.
// One line per token goes to the file named by PENWICK_TOKEN_DELAY_LOG:
//   sent_ns passed_ns handler_ran_ns answered_ns
// all on CLOCK_MONOTONIC (the steady clock of the service on this machine).
// The page's clock is the wall clock in whole milliseconds; it is moved onto
// the monotonic clock with the offset between the two taken at the answer,
// so handler_ran_ns is up to 1 ms early. answered_ns is a bound from above.
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

using EvaluateFn = void (*)(WebKitWebView*, const char*, gssize, const char*, const char*, GCancellable*,
                            GAsyncReadyCallback, gpointer);

std::int64_t clock_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

FILE* log_file() {
    static FILE* file = [] {
        const char* path = std::getenv("PENWICK_TOKEN_DELAY_LOG");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

// The stamp of a stamped token in a chunk script, or -1.
std::int64_t stamp_of(std::string_view script) {
    if (script.find("\"llm-chunk\"") == std::string_view::npos) return -1;
    constexpr std::string_view key = "\"token\":\"";
    const auto at = script.find(key);
    if (at == std::string_view::npos) return -1;
    std::int64_t value = 0;
    std::size_t i = at + key.size(), digits = 0;
    for (; i < script.size() && script[i] >= '0' && script[i] <= '9'; ++i, ++digits)
        value = value * 10 + (script[i] - '0');
    return digits > 0 && i < script.size() && script[i] == ' ' ? value : -1;
}

struct Pending {
    std::int64_t sent_ns;
    std::int64_t passed_ns;
};

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    const std::int64_t answered = clock_ns(CLOCK_MONOTONIC);
    const std::int64_t offset = clock_ns(CLOCK_REALTIME) - answered;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value && jsc_value_is_number(value)) {
        const auto ran_wall_ns = static_cast<std::int64_t>(jsc_value_to_double(value) * 1e6);
        if (FILE* file = log_file()) {
            std::fprintf(file, "%lld %lld %lld %lld\n", static_cast<long long>(pending->sent_ns),
                         static_cast<long long>(pending->passed_ns), static_cast<long long>(ran_wall_ns - offset),
                         static_cast<long long>(answered));
            std::fflush(file);
        }
    }
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    delete pending;
}

}  // namespace

extern "C" void webkit_web_view_evaluate_javascript(WebKitWebView* view, const char* script, gssize length,
                                                    const char* world_name, const char* source_uri,
                                                    GCancellable* cancellable, GAsyncReadyCallback callback,
                                                    gpointer user_data) {
    static auto real = reinterpret_cast<EvaluateFn>(dlsym(RTLD_NEXT, "webkit_web_view_evaluate_javascript"));
    const std::string_view text(script, length < 0 ? std::strlen(script) : static_cast<std::size_t>(length));
    const std::int64_t sent = callback ? -1 : stamp_of(text);
    if (sent < 0 || !log_file()) {
        real(view, script, length, world_name, source_uri, cancellable, callback, user_data);
        return;
    }
    const std::string timed = std::string(text) + "\nDate.now();";
    auto* pending = new Pending{sent, clock_ns(CLOCK_MONOTONIC)};
    real(view, timed.c_str(), static_cast<gssize>(timed.size()), world_name, source_uri, cancellable, on_answer,
         pending);
}
