// The delay from the moment the development service writes a token event to
// the moment the run emits its chunk, at 1,000 tokens per second. Each token
// carries the service's steady-clock time of writing (the same clock on one
// machine), so the delay covers the socket, the TLS layer, curl's read, the
// decoder and the emit: an upper bound of the read-to-emit delay.
//
// Needs the development service (ports from PENWICK_DEV_HTTPS_PORT /
// PENWICK_DEV_HTTP_PORT, default 8443 / 8080). Usage: bench_stream_latency [tokens]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "llm/stream.hpp"
#include "support/dev_service.hpp"
#include "support/fake_app.hpp"

namespace {

int env_port(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Records the delay of every token chunk as it is emitted.
class TimingApp : public penwick::host::FakeApp {
public:
    std::vector<double> delays_us;
    bool ended = false;
    penwick::Result<void> emit_all(std::string_view, const penwick::OrderedJson& payload) override {
        const auto received = now_ns();
        if (payload["done"].get<bool>()) {
            ended = !payload.contains("error");
            return {};
        }
        const auto sent = std::stoll(payload["token"].get<std::string>());
        delays_us.push_back(static_cast<double>(received - sent) / 1000.0);
        return {};
    }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    const int tokens = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int https = env_port("PENWICK_DEV_HTTPS_PORT", 8443);
    const int http = env_port("PENWICK_DEV_HTTP_PORT", 8080);
    penwick::testing::DevService dev(http);
    if (!dev.healthy()) {
        std::fprintf(stderr, "the development service is not running on 127.0.0.1:%d\n", http);
        return 2;
    }
    const auto token = dev.issue_tokens()["access_token"].get<std::string>();
    httplib::Client control("127.0.0.1", http);
    const nlohmann::json script = {
        {"key", "bench-latency"}, {"generate", tokens}, {"stamp", true}, {"interval_us", 1000}};
    auto res = control.Post("/__dev/run-script", script.dump(), "application/json");
    if (!res || res->status != 200) {
        std::fprintf(stderr, "cannot script the run\n");
        return 2;
    }

    TimingApp app;
    penwick::net::HttpClient client(penwick::net::ClientKind::Llm);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const penwick::llm::StreamRun run{"bench", "x", "bench-latency", token,
                                      "https://127.0.0.1:" + std::to_string(https)};
    const auto start = std::chrono::steady_clock::now();
    penwick::llm::run_llm_stream(app, run, client, cancel);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (!app.ended || app.delays_us.size() != static_cast<std::size_t>(tokens)) {
        std::fprintf(stderr, "the run did not end normally (%zu of %d tokens)\n", app.delays_us.size(), tokens);
        return 1;
    }
    std::printf("tokens %d in %.2f s (%.0f tokens/s)\n", tokens, seconds, tokens / seconds);
    std::printf("write-to-emit delay: p50 %.1f us, p99 %.1f us, max %.1f us\n", percentile(app.delays_us, 0.50),
                percentile(app.delays_us, 0.99), percentile(app.delays_us, 1.0));
    return 0;
}
