// Hotkey-to-text time of one capture from a GTK text field, beside the floor
// of 150 ms that a capture with fixed waits (50 ms before the keys, 100 ms
// after) could never beat. Median and 95th percentile over 50 captures:
//   - through the clipboard, with a text on it (the wait ends when the copy lands);
//   - through the clipboard, with a 1 MiB image on it, owned afresh by another
//     client before every capture, so every save really transfers it;
//   - from PRIMARY, the field's own selection (no keys, no clipboard).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "capture/clipboard_capture.hpp"
#include "platform/linux/x11/clipboard.hpp"
#include "source_app_client.hpp"

namespace {

using penwick::platform::ClipboardContent;
using penwick::platform::x11::X11Clipboard;
using penwick::testing_support::SourceApp;

constexpr double FLOOR_MS = 150.0;
const std::string SELECTED = "The selected words of a benchmark";

void report(benchmark::State& state, std::vector<double> took_ms) {
    std::sort(took_ms.begin(), took_ms.end());
    const double median = took_ms[took_ms.size() / 2];
    const double p95 = took_ms[std::min(took_ms.size() - 1, (took_ms.size() * 95 + 99) / 100 - 1)];
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["median_share_of_floor"] = median / FLOOR_MS;
}

// Runs `capture` once per iteration after `prepare`; only the capture is timed.
void run(benchmark::State& state, const std::function<void()>& prepare, const std::function<std::string()>& capture) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (scripts/with-desktop.sh)");
        return;
    }
    auto app = SourceApp::start(CAPTURE_SOURCE_APP);
    if (!app || !app->select(SELECTED)) {
        state.SkipWithError("cannot start the GTK source window");
        return;
    }
    std::vector<double> took_ms;
    for (auto _ : state) {
        prepare();
        const auto started = std::chrono::steady_clock::now();
        const std::string text = capture();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        if (text != SELECTED) {
            state.SkipWithError("the capture missed the selection");
            return;
        }
        took_ms.push_back(took.count());
    }
    report(state, std::move(took_ms));
}

std::shared_ptr<X11Clipboard> owner_of(const ClipboardContent& content) {
    auto owner = X11Clipboard::open();
    if (!owner || !(*owner)->restore(content)) return nullptr;
    return *owner;
}

std::string through_clipboard() { return penwick::capture::copy_selected_text().value_or(""); }

void BM_ClipboardWithText(benchmark::State& state) {
    auto owner = owner_of({{"UTF8_STRING", "UTF8_STRING", 8, {'e', 'a', 'r', 'l', 'i', 'e', 'r'}}});
    run(
        state, [] {}, through_clipboard);
}

void BM_ClipboardWithFreshImage(benchmark::State& state) {
    const ClipboardContent image = {{"image/png", "image/png", 8, std::vector<std::uint8_t>(1 << 20, 0x5a)}};
    std::shared_ptr<X11Clipboard> owner;
    run(
        state, [&] { owner = owner_of(image); }, through_clipboard);
}

void BM_Primary(benchmark::State& state) {
    run(
        state, [] {},
        [] {
            auto captured = penwick::capture::capture_selected_text();
            if (!captured || captured->source != penwick::capture::CaptureSource::Accessibility) return std::string();
            return captured->text;
        });
}

}  // namespace

BENCHMARK(BM_ClipboardWithText)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipboardWithFreshImage)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Primary)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
