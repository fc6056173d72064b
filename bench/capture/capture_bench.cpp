// One capture from a GTK text field costs its fixed 150 ms of waits plus its
// own work (clipboard save, ownership changes, key injection, reading the
// copy, restore). This reports that own work: median and 95th percentile
// over 50 captures, in milliseconds and as a share of the waits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "capture/clipboard_capture.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "source_app_client.hpp"

namespace {

using penwick::testing_support::SourceApp;

constexpr double kWaitsMs = 150.0;

void capture_from_gtk(benchmark::State& state, penwick::platform::ClipboardContent before) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (scripts/with-desktop.sh)");
        return;
    }
    auto app = SourceApp::start(CAPTURE_SOURCE_APP);
    if (!app || !app->select("The selected words of a benchmark")) {
        state.SkipWithError("cannot start the GTK source window");
        return;
    }
    auto owner = penwick::platform::X11Clipboard::open();
    if (!owner || !(*owner)->restore(before)) {
        state.SkipWithError("cannot set the clipboard");
        return;
    }
    std::vector<double> own_ms;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto text = penwick::capture::copy_selected_text();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        if (!text || text->empty()) {
            state.SkipWithError("the capture found no text");
            return;
        }
        own_ms.push_back(took.count() - kWaitsMs);
    }
    std::sort(own_ms.begin(), own_ms.end());
    const double median = own_ms[own_ms.size() / 2];
    const double p95 = own_ms[std::min(own_ms.size() - 1, (own_ms.size() * 95 + 99) / 100 - 1)];
    state.counters["own_median_ms"] = median;
    state.counters["own_p95_ms"] = p95;
    state.counters["own_median_share_of_waits"] = median / kWaitsMs;
    state.counters["own_p95_share_of_waits"] = p95 / kWaitsMs;
}

std::vector<std::uint8_t> filler(std::size_t size) { return std::vector<std::uint8_t>(size, 0x5a); }

void BM_CaptureWithTextOnClipboard(benchmark::State& state) {
    capture_from_gtk(state, {{"UTF8_STRING", "UTF8_STRING", 8, {'e', 'a', 'r', 'l', 'i', 'e', 'r'}}});
}
void BM_CaptureWithImageOnClipboard(benchmark::State& state) {
    // A 1 MiB image comes in INCR chunks at every save.
    capture_from_gtk(state, {{"image/png", "image/png", 8, filler(1 << 20)}});
}

}  // namespace

BENCHMARK(BM_CaptureWithTextOnClipboard)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureWithImageOnClipboard)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
