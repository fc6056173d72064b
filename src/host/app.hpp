#pragma once
// The application handle: what the rest of the program may ask of the host.
//
// The host owns the main thread (the event loop) and every window. Every
// method here may be called from any thread: requests are posted to the loop
// and queries wait for the loop's reply. Nothing in this header needs GTK, so
// subsystems and their tests use it with the fake of tests/support/fake_app.hpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace penwick::host {

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};
struct LogicalPosition {
    double x = 0;
    double y = 0;
};
struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct Monitor {
    std::optional<std::string> name;
    PhysicalPosition position;  // top-left corner, physical pixels
    PhysicalSize size;          // physical pixels
    double scale_factor = 1.0;
};

// When the user's input that a request answers happened (the key press of a
// hotkey, a click), in the window system's clock: milliseconds of the X
// server's time. NO_INPUT_TIME when it is not known.
using InputTime = std::uint32_t;
inline constexpr InputTime NO_INPUT_TIME = 0;

// What a window-event hook receives.
enum class WindowEventKind { Focused, Unfocused, CloseRequested, Destroyed };
struct WindowEvent {
    std::string label;
    WindowEventKind kind;
};

// What the framework's window queries read besides position and size.
struct WindowFlags {
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool enabled = true;
    bool always_on_top = false;
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;

    // Requests. They fail with a readable text when the window is gone.
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    // Raises the window on the desktop the user is on and gives it the
    // keyboard focus.
    virtual Result<void> set_focus() = 0;
    // show() then set_focus(), as the answer to the user's input at `time`
    // and to what the program did for it since. Window managers that prevent
    // focus stealing give the window the focus only for input newer than the
    // focused window's last, and read the time as the window maps; keys the
    // program simulated meanwhile (a capture's Ctrl+C) count there as the
    // focused window's latest input, so the time told is the window system's
    // own when the window is presented. Without a time, the last input this
    // program saw counts.
    virtual Result<void> present(InputTime time) = 0;
    virtual Result<void> center() = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;
    virtual Result<void> set_position(LogicalPosition position) = 0;
    virtual Result<void> set_size(LogicalSize size) = 0;
    virtual Result<void> close() = 0;

    // Queries: they wait for the event loop's reply.
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_focused() = 0;
    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<std::optional<Monitor>> current_monitor() = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual Result<std::vector<Monitor>> available_monitors() = 0;
    // The client area, without the frame.
    virtual Result<PhysicalPosition> inner_position() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<std::string> title() = 0;
    virtual Result<std::string> theme() = 0;  // "light" or "dark"
    virtual Result<WindowFlags> flags() = 0;

    // Sends an event to this window's page only. Payloads and answers are
    // OrderedJson so fixed records keep their key order; a Json value converts
    // implicitly (its keys stay sorted).
    virtual Result<void> emit(std::string_view event, const OrderedJson& payload) = 0;
};

// A window built in code (the settings window); the panel comes from the
// application context.
struct WindowConfig {
    std::string label;
    std::string title;
    std::string url = "index.html";  // a path inside the asset table
    double width = 800;
    double height = 600;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool visible = true;
    bool shadow = true;
    bool focus = true;
    bool center = false;
    // The card a transparent window's page draws: `card_inset` logical
    // pixels inside the window's edges, its corners rounded by
    // `card_radius`. Where nothing composites the screen, transparent pixels
    // show black, and the window is cut to the card. An inset of 0: no card.
    int card_inset = 0;
    int card_radius = 0;
    // The web view's background before the page draws, by the page's
    // appearance (0xRRGGBB); unset keeps the view's default. Transparent
    // windows stay clear.
    std::optional<std::uint32_t> light_background;
    std::optional<std::uint32_t> dark_background;
};

struct MenuEntry {
    std::string id;     // empty for a separator
    std::string label;  // empty for a separator
    bool enabled = true;
    bool separator = false;
    static MenuEntry item(std::string id, std::string label) { return {std::move(id), std::move(label), true, false}; }
    static MenuEntry divider() { return {"", "", true, true}; }
};

// A handle to one menu item of the tray menu.
class MenuItemHandle {
public:
    virtual ~MenuItemHandle() = default;
    virtual const std::string& id() const = 0;
    virtual Result<void> set_text(std::string_view text) = 0;
};

struct TrayConfig {
    std::vector<MenuEntry> menu;
    std::string tooltip;
    std::vector<std::uint8_t> png;  // the icon image, PNG bytes
    // The same image as an SVG document, for desktops that draw tray icons
    // by name at any scale; empty: the PNG is used.
    std::string svg;
    // The same image as GTK's pre-encoded symbolic icon (a PNG made by
    // gtk-encode-symbolic-svg), for a template image drawn by the program
    // itself: GTK takes it before the SVG and so needs no SVG renderer
    // (librsvg: megabytes for the life of the process). Empty: the SVG.
    std::vector<std::uint8_t> symbolic_png;
    // A template image is drawn in the desktop's own foreground colour: on
    // macOS as such, on Linux as a symbolic icon (with an SVG).
    bool icon_as_template = false;
    // Called on the event-loop thread with the id of the chosen item.
    std::function<void(const std::string& id)> on_menu_event;
};

class App {
public:
    virtual ~App() = default;

    // The window with this label, or null when there is none.
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    virtual Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) = 0;

    // Sends an event to the pages of all windows.
    virtual Result<void> emit_all(std::string_view event, const OrderedJson& payload) = 0;

    // Builds the tray icon; answers the handles of the menu's items (separators excluded), in order.
    virtual Result<std::vector<std::shared_ptr<MenuItemHandle>>> create_tray(TrayConfig config) = 0;

    // Runs `work` on the event-loop thread, without waiting.
    virtual void post(std::function<void()> work) = 0;
    virtual bool on_loop_thread() const = 0;

    // Ends the process with `code` after the loop has stopped.
    virtual void exit(int code) = 0;
};

// One page call, handed to the invoke hook on the event-loop thread.
class Responder {
public:
    virtual ~Responder() = default;
    // Sends the answer to the calling page; callable once, from any thread.
    // Later calls are ignored.
    virtual void respond(Result<OrderedJson> answer) = 0;
};

struct Invocation {
    std::string command;
    Json args;                 // always an object
    std::string window_label;  // the calling window
    std::shared_ptr<Responder> responder;
};

// Answers true when it took the call (and will respond), false for an unknown
// command: the host then answers "Command <name> not found".
using InvokeHook = std::function<bool(App& app, Invocation call)>;
using SetupHook = std::function<Result<void>(App& app)>;
using WindowEventHook = std::function<void(App& app, const WindowEvent& event)>;

}  // namespace penwick::host
