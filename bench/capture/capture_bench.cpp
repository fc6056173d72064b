// Press-to-answer time of the capture from a real GTK window. Median and
// 95th percentile over 50 captures, each beside its goal:
//   - the accessibility answer, a selection (the field's own, no keys, no
//     clipboard), against the 150 ms floor of a copy with fixed waits;
//   - the accessibility answer, nothing selected, against the 500 ms goal
//     for nothing selected;
//   - the hotkey road's capture with nothing selected in a program that gives
//     no accessibility answer (the field started with NO_AT_BRIDGE=1): the
//     copy and its wait, against the same 500 ms goal;
//   - through the clipboard, with a text on it (the wait ends when the copy lands);
//   - through the clipboard, with a 1 MiB image on it, owned afresh by another
//     client before every capture, so every save really transfers it.
// Run under scripts/with-desktop.sh, which runs the accessibility bus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "capture/clipboard_capture.hpp"
#include "capture/hotkey_road.hpp"
#include "platform/accessibility.hpp"
#include "platform/focused_window.hpp"
#include "platform/linux/x11/clipboard.hpp"
#include "source_app_client.hpp"

namespace {

using penwick::capture::CaptureSource;
using penwick::platform::ClipboardContent;
using penwick::platform::x11::X11Clipboard;
using penwick::testing_support::SourceApp;

constexpr double COPY_FLOOR_MS = 150.0;
constexpr double NOTHING_SELECTED_GOAL_MS = 500.0;
const std::string SELECTED = "The selected words of a benchmark";

void report(benchmark::State& state, std::vector<double> took_ms, double goal_ms, const char* goal_name) {
    std::sort(took_ms.begin(), took_ms.end());
    const double median = took_ms[took_ms.size() / 2];
    const double p95 = took_ms[std::min(took_ms.size() - 1, (took_ms.size() * 95 + 99) / 100 - 1)];
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters[std::string("median_share_of_") + goal_name] = median / goal_ms;
}

// A GTK field, selected (`selected`) or not, with or without its controls on
// the accessibility bus; none when the display or the answer is missing.
std::unique_ptr<SourceApp> field(benchmark::State& state, bool selected, bool accessible) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (scripts/with-desktop.sh)");
        return nullptr;
    }
    penwick::platform::follow_accessible_focus();
    if (!accessible) ::setenv("NO_AT_BRIDGE", "1", 1);
    auto app = SourceApp::start(CAPTURE_SOURCE_APP);
    ::unsetenv("NO_AT_BRIDGE");
    if (!app || !(selected ? app->select(SELECTED) : app->deselect())) {
        state.SkipWithError("cannot start the GTK source window");
        return nullptr;
    }
    if (accessible) {
        // The bus follows the new window's focus within a moment.
        for (int i = 0; i < 100; ++i) {
            auto window = penwick::platform::focused_window();
            if (window && penwick::platform::accessible_selection(*window, penwick::platform::ACCESSIBLE_ANSWER_BOUND))
                return app;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        state.SkipWithError("no accessibility answer (is the bus running?)");
        return nullptr;
    }
    return app;
}

// Runs `capture` once per iteration after `prepare`; only the capture is
// timed; `right` says whether its answer is the one expected.
void run(benchmark::State& state, const std::function<void()>& prepare, const std::function<bool()>& capture,
         double goal_ms, const char* goal_name) {
    std::vector<double> took_ms;
    for (auto _ : state) {
        prepare();
        const auto started = std::chrono::steady_clock::now();
        const bool right = capture();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        if (!right) {
            state.SkipWithError("the capture gave the wrong answer");
            return;
        }
        took_ms.push_back(took.count());
    }
    report(state, std::move(took_ms), goal_ms, goal_name);
}

std::shared_ptr<X11Clipboard> owner_of(const ClipboardContent& content) {
    auto owner = X11Clipboard::open();
    if (!owner || !(*owner)->restore(content)) return nullptr;
    return *owner;
}

bool copied_the_selection() { return penwick::capture::copy_selected_text().value_or("") == SELECTED; }

void BM_AccessibilitySelection(benchmark::State& state) {
    auto app = field(state, true, true);
    if (!app) return;
    run(
        state, [] {},
        [] {
            auto captured = penwick::capture::capture_selected_text();
            return captured && captured->source == CaptureSource::Accessibility && captured->text == SELECTED;
        },
        COPY_FLOOR_MS, "copy_floor");
}

// What the hotkey road does with nothing selected: its whole capture, retries included.
bool road_finds_nothing() {
    return !penwick::capture::capture_selection_with_retries([] { return penwick::capture::capture_selected_text(); },
                                                             2);
}

void BM_AccessibilityNothingSelected(benchmark::State& state) {
    auto app = field(state, false, true);
    if (!app) return;
    run(
        state, [] {}, road_finds_nothing, NOTHING_SELECTED_GOAL_MS, "nothing_selected_goal");
}

void BM_NoAnswerNothingSelected(benchmark::State& state) {
    auto app = field(state, false, false);
    if (!app) return;
    auto owner = owner_of({{"UTF8_STRING", "UTF8_STRING", 8, {'e', 'a', 'r', 'l', 'i', 'e', 'r'}}});
    run(
        state, [] {}, road_finds_nothing, NOTHING_SELECTED_GOAL_MS, "nothing_selected_goal");
}

void BM_ClipboardWithText(benchmark::State& state) {
    auto app = field(state, true, false);
    if (!app) return;
    auto owner = owner_of({{"UTF8_STRING", "UTF8_STRING", 8, {'e', 'a', 'r', 'l', 'i', 'e', 'r'}}});
    run(
        state, [] {}, copied_the_selection, COPY_FLOOR_MS, "copy_floor");
}

void BM_ClipboardWithFreshImage(benchmark::State& state) {
    auto app = field(state, true, false);
    if (!app) return;
    const ClipboardContent image = {{"image/png", "image/png", 8, std::vector<std::uint8_t>(1 << 20, 0x5a)}};
    std::shared_ptr<X11Clipboard> owner;
    run(
        state, [&] { owner = owner_of(image); }, copied_the_selection, COPY_FLOOR_MS, "copy_floor");
}

}  // namespace

BENCHMARK(BM_AccessibilitySelection)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccessibilityNothingSelected)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoAnswerNothingSelected)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipboardWithText)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipboardWithFreshImage)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
