#pragma once
// From a press of the global hotkey to the panel on screen: the press filter,
// the hotkey thread (capture with one retry, then show) and the show routine
// shared with the tray's open item.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "capture/selected_text_context.hpp"
#include "host/app.hpp"
#include "runtime/state_registry.hpp"

namespace penwick::capture {

// One simulated copy: the copied text (possibly empty) or a failure.
using CopySelectedText = std::function<Result<std::string>()>;

// What the road needs besides the window handle.
struct HotkeyRoad {
    host::App& app;
    runtime::StateRegistry& state;
    CopySelectedText copy_selected_text;
};

enum class HotkeyEventState { Pressed, Released };

// The press handler of the global hotkey service; runs on the event-loop
// thread, so it makes at most two window queries and leaves the rest to a
// thread of its own.
void handle_shortcut_event(const HotkeyRoad& road, HotkeyEventState state);

// The body of the hotkey thread.
void handle_hotkey_press(const HotkeyRoad& road);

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
