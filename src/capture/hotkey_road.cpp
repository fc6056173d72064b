#include "capture/hotkey_road.hpp"

#include <chrono>
#include <cstdint>
#include <thread>

#include "base/white_space.hpp"
#include "capture/state.hpp"
#include "config/window_labels.hpp"
#include "runtime/thread.hpp"

namespace penwick::capture {

namespace {

using config::PANEL_LABEL;
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(100);
constexpr auto SUPPRESS_BLUR_FOR = std::chrono::milliseconds(300);

// A failed query counts as the harmless answer.
bool answers_true(const Result<bool>& answer) { return answer.has_value() && *answer; }

// Ends the hotkey thread's claim on the road however the thread ends.
struct ThreadClaimUntilEnd {
    HotkeyPresses& presses;
    ~ThreadClaimUntilEnd() { presses.release_thread(); }
};

}  // namespace

void HotkeyPresses::note_key(bool down) {
    {
        std::lock_guard lock(key_mutex_);
        key_down_ = down;
    }
    if (!down) key_released_.notify_all();
}

void HotkeyPresses::wait_for_release(std::chrono::milliseconds bound) {
    std::unique_lock lock(key_mutex_);
    key_released_.wait_for(lock, bound, [this] { return !key_down_; });
}

bool HotkeyPresses::claim_thread() {
    bool idle = false;
    return thread_running_.compare_exchange_strong(idle, true);
}

void HotkeyPresses::release_thread() { thread_running_.store(false); }

bool HotkeyPresses::thread_running() const { return thread_running_.load(); }

void handle_shortcut_event(const HotkeyRoad& road, platform::HotkeyState state, host::InputTime time) {
    if (state != platform::HotkeyState::Pressed) {
        road.presses.note_key(false);
        return;
    }
    road.presses.note_key(true);
    if (auto panel = road.app.get_window(PANEL_LABEL)) {
        if (answers_true(panel->is_visible()) && answers_true(panel->is_focused())) return;
    }
    if (!road.presses.claim_thread()) return;
    runtime::spawn_thread([road, time] {
        ThreadClaimUntilEnd claim{road.presses};
        handle_hotkey_press(road, time);
    });
}

void handle_hotkey_press(const HotkeyRoad& road, host::InputTime time) {
    road.presses.wait_for_release(HOTKEY_RELEASE_WAIT);
    auto capture = capture_selection_with_retries(road.copy_selected_text, 2);
    auto panel = road.app.get_window(PANEL_LABEL);
    if (!panel) return;
    if (answers_true(panel->is_visible())) return;
    // Where a replacement of this showing goes: the source window of an
    // editable capture, else nowhere (an earlier showing's window is forgotten).
    if (auto previous = road.state.try_get<PreviousAppBundleId>()) {
        if (capture && !capture->paste_target.empty())
            previous->set(capture->paste_target);
        else
            previous->set(std::nullopt);
    }
    std::optional<SelectedTextContext> context;
    if (capture) context = std::move(capture->context);
    show_popup(road.app, road.state, std::move(context), time);
}

std::optional<HotkeyCapture> capture_selection_with_retries(const CopySelectedText& copy, int attempts) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto captured = copy();
        if (captured) {
            if (is_blank(captured->text)) return std::nullopt;
            const bool editable = captured->editable && !captured->paste_target.empty();
            return HotkeyCapture{SelectedTextContext{.text = captured->text,
                                                     .editable = editable,
                                                     .source_app = std::nullopt,
                                                     .capture_method = captured->source == CaptureSource::Accessibility
                                                                           ? "accessibility"
                                                                           : "clipboard_fallback",
                                                     .capture_error = std::nullopt},
                                 editable ? captured->paste_target : std::string()};
        }
        if (attempt < attempts) std::this_thread::sleep_for(RETRY_PAUSE);
    }
    return std::nullopt;
}

std::optional<host::PhysicalPosition> centred_position(const host::Monitor& monitor, host::PhysicalSize window) {
    const auto monitor_width = static_cast<std::int32_t>(monitor.size.width);
    const auto monitor_height = static_cast<std::int32_t>(monitor.size.height);
    const auto window_width = static_cast<std::int32_t>(window.width);
    const auto window_height = static_cast<std::int32_t>(window.height);
    if (monitor_width <= 0 || monitor_height <= 0 || window_width <= 0 || window_height <= 0) return std::nullopt;
    // Integer division truncates toward zero, also for a window larger than its monitor.
    return host::PhysicalPosition{monitor.position.x + (monitor_width - window_width) / 2,
                                  monitor.position.y + (monitor_height - window_height) / 2};
}

void show_popup(host::App& app, runtime::StateRegistry& state, std::optional<SelectedTextContext> capture,
                host::InputTime time) {
    auto panel = app.get_window(PANEL_LABEL);
    if (!panel) return;
    if (answers_true(panel->is_visible())) return;

    // Both queries are always made; the current monitor wins when its query succeeded.
    auto current = panel->current_monitor();
    auto primary = panel->primary_monitor();
    std::optional<host::Monitor> monitor;
    if (current)
        monitor = *current;
    else if (primary)
        monitor = *primary;

    std::optional<host::PhysicalPosition> position;
    if (monitor) {
        if (auto size = panel->outer_size()) position = centred_position(*monitor, *size);
    }
    if (position)
        (void)panel->set_position(*position);
    else
        (void)panel->center();

    auto suppress = state.try_get<SuppressBlur>();
    if (suppress) suppress->value.store(true);
    if (auto pending = state.try_get<PendingHotkeyContext>()) pending->set(capture);

    // Shown and focused in one request, carrying the time of the press: a
    // window manager that prevents focus stealing weighs it as it maps the panel.
    (void)panel->present(time);

    if (capture)
        (void)app.emit_all("shortcut-triggered-with-text", to_json(*capture));
    else
        (void)app.emit_all("shortcut-triggered", Json{{"error", "unable-to-select-text"}});

    runtime::spawn_thread([suppress] { reset_suppress_blur(suppress); });
}

void reset_suppress_blur(const std::shared_ptr<SuppressBlur>& suppress) {
    std::this_thread::sleep_for(SUPPRESS_BLUR_FOR);
    if (suppress) suppress->value.store(false);
}

}  // namespace penwick::capture
