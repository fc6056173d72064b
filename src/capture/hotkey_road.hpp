#pragma once
// From a press of the global hotkey to the panel on screen: the press filter,
// the hotkey thread (capture with one retry, then show) and the show routine
// shared with the tray's open item.
#include <chrono>
#include <functional>
#include <memory>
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

// What the road needs besides the window handle.
struct HotkeyRoad {
    host::App& app;
    runtime::StateRegistry& state;
    CopySelectedText copy_selected_text;
};

// The press handler of the global hotkey service; runs on the event-loop
// thread, so it makes at most two window queries and leaves the rest to a
// thread of its own. A press while an earlier press's capture still runs is
// ignored (the panel is about to show). A release is noted: the capture waits
// for it, see wait_for_hotkey_release.
void handle_shortcut_event(const HotkeyRoad& road, platform::HotkeyState state);

// The body of the hotkey thread.
void handle_hotkey_press(const HotkeyRoad& road);

// Whether a hotkey thread started by handle_shortcut_event still runs (it
// holds the road's app and state until it ends).
bool hotkey_thread_running();

// While the hotkey's key is held, the X server hands the whole keyboard to
// our grab, so a simulated Ctrl+C would never reach the focused window: the
// capture starts once the key is up, or after `bound` at the latest.
void wait_for_hotkey_release(std::chrono::milliseconds bound);
inline constexpr std::chrono::milliseconds HOTKEY_RELEASE_WAIT{3000};

// Up to `attempts` captures 100 ms apart; the first text that is not blank
// ends the loop and is answered unchanged.
std::optional<SelectedTextContext> capture_selection_with_retries(const CopySelectedText& copy, int attempts);

// Places, shows and focuses the panel and tells the page what it shows.
void show_popup(host::App& app, runtime::StateRegistry& state, std::optional<SelectedTextContext> capture);

// Where the panel goes on its monitor: centred, each halving truncating toward
// zero; none when a size is not positive (the caller then asks to centre).
std::optional<host::PhysicalPosition> centred_position(const host::Monitor& monitor, host::PhysicalSize window);

struct SuppressBlur;

// The body of the reset thread: 300 ms, then SuppressBlur is cleared. The
// thread keeps its own handle of the flag.
void reset_suppress_blur(const std::shared_ptr<SuppressBlur>& suppress);

}  // namespace penwick::capture
