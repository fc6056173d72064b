#pragma once
// From a press of the global hotkey to the panel on screen: the press filter,
// the hotkey thread (capture with one retry, then show) and the show routine
// shared with the tray's open item.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "capture/clipboard_capture.hpp"
#include "capture/selected_text_context.hpp"
#include "host/app.hpp"
#include "platform/hotkey_service.hpp"
#include "runtime/state_registry.hpp"

namespace penwick::capture {

// One capture: the captured text (possibly empty) and where it came from, or a failure.
using CopySelectedText = std::function<Result<CapturedText>()>;

// What one press leaves for the next: whether the hotkey's key is down, as
// the hotkey service last reported, and whether a hotkey thread still runs.
// One lives beside the hotkey service for the whole process; each test makes
// its own, so roads run independently. Safe from any thread.
class HotkeyPresses {
public:
    // Notes the key down or up; up wakes the capture waiting for it.
    void note_key(bool down);

    // While the hotkey's key is held, the X server hands the whole keyboard
    // to our grab, so a simulated Ctrl+C would never reach the focused
    // window: the capture starts once the key is up, or after `bound` at the
    // latest.
    void wait_for_release(std::chrono::milliseconds bound);

    // Claims the road for a new hotkey thread: false while one still runs.
    bool claim_thread();
    // Called by the hotkey thread as it ends.
    void release_thread();
    // Whether a hotkey thread still runs (it holds the road's app, state and
    // presses until it ends).
    bool thread_running() const;

private:
    std::mutex key_mutex_;
    std::condition_variable key_released_;
    bool key_down_ = false;
    std::atomic<bool> thread_running_{false};
};

inline constexpr std::chrono::milliseconds HOTKEY_RELEASE_WAIT{3000};

// What the road needs besides the window handle.
struct HotkeyRoad {
    host::App& app;
    runtime::StateRegistry& state;
    CopySelectedText copy_selected_text;
    HotkeyPresses& presses;
};

// The press handler of the global hotkey service; runs on the event-loop
// thread, so it makes at most two window queries and leaves the rest to a
// thread of its own. A press while an earlier press's capture still runs is
// ignored (the panel is about to show). A release is noted: the capture waits
// for it (HotkeyPresses::wait_for_release). `time` is the key event's
// (platform::HotkeyEvent): the panel is shown as the answer to it.
void handle_shortcut_event(const HotkeyRoad& road, platform::HotkeyState state,
                           host::InputTime time = host::NO_INPUT_TIME);

// The body of the hotkey thread, for the press at `time`.
void handle_hotkey_press(const HotkeyRoad& road, host::InputTime time = host::NO_INPUT_TIME);

// A capture as the road shows it, with the window a replacement goes back to.
struct HotkeyCapture {
    SelectedTextContext context;
    std::string paste_target;  // empty unless the context is editable
};

// Up to `attempts` captures 100 ms apart. A capture that answers ends the
// loop: a text that is not blank is answered unchanged; a blank one, nothing
// selected, is final (the accessibility answer said so, or the copy's own
// wait ran out, and another try would find the same). Only a capture that
// failed is tried again.
std::optional<HotkeyCapture> capture_selection_with_retries(const CopySelectedText& copy, int attempts);

// Places, shows and focuses the panel and tells the page what it shows. The
// panel is shown as the answer to the user's input at `time` (the hotkey's
// press; none for the tray's item, whose click GTK saw itself).
void show_popup(host::App& app, runtime::StateRegistry& state, std::optional<SelectedTextContext> capture,
                host::InputTime time = host::NO_INPUT_TIME);

// Where the panel goes on its monitor: centred, each halving truncating toward
// zero; none when a size is not positive (the caller then asks to centre).
std::optional<host::PhysicalPosition> centred_position(const host::Monitor& monitor, host::PhysicalSize window);

struct SuppressBlur;

// The body of the reset thread: 300 ms, then SuppressBlur is cleared. The
// thread keeps its own handle of the flag.
void reset_suppress_blur(const std::shared_ptr<SuppressBlur>& suppress);

}  // namespace penwick::capture
