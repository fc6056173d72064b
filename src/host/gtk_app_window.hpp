#pragma once
// One window of the GTK host: a GTK toplevel holding a WebKit web view that
// shows a page of the embedded assets. The Window requests and queries may
// come from any thread; they run on the event loop (gtk_app_window.cpp). The
// window is built in gtk_app_window_build.cpp, placed and sized in
// gtk_app_window_placement.cpp, follows its screen in
// gtk_app_window_screen.cpp, and hears GTK and WebKit through
// gtk_app_window_signals.cpp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/bridge.hpp"
#include "host/monitor_choice.hpp"
#include "platform/gdk_window_system.hpp"

namespace penwick::host {

class GtkApp;

class GtkAppWindow final : public Window, public std::enable_shared_from_this<GtkAppWindow> {
public:
    GtkAppWindow(std::shared_ptr<GtkApp> host, WindowConfig config)
        : host_(std::move(host)), config_(std::move(config)) {}

    const std::string& label() const override { return config_.label; }

    // `appearance`: the stored one, for the page's first frame (page_look.hpp).
    void build(WebKitWebContext* context, const std::string& appearance);
    // The windows of the application context exist for the whole run: nothing
    // could build them again, so a close request (Alt+F4, the window
    // manager's close) only hides them.
    void keep_on_close() { keep_on_close_ = true; }
    bool kept_on_close() const { return keep_on_close_; }
    void destroy_widget() {
        if (window_) gtk_widget_destroy(window_);
    }
    bool destroyed() const { return destroyed_.load(); }

    // Hands a script to the page; before the page's document exists it waits.
    void run_script(const std::string& script);

    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> present(InputTime time) override;
    Result<void> center() override;
    Result<void> set_position(PhysicalPosition p) override;
    Result<void> set_position(LogicalPosition p) override;
    Result<void> set_size(LogicalSize s) override;
    Result<void> close() override;

    Result<bool> is_visible() override;
    Result<bool> is_focused() override;
    Result<PhysicalPosition> outer_position() override;
    Result<PhysicalSize> outer_size() override;
    Result<double> scale_factor() override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<std::vector<Monitor>> available_monitors() override;
    Result<PhysicalPosition> inner_position() override;
    Result<PhysicalSize> inner_size() override;
    Result<std::string> title() override;
    Result<std::string> theme() override;
    Result<WindowFlags> flags() override;
    Result<void> emit(std::string_view event, const OrderedJson& payload) override;

    // Loop-thread callbacks.
    void on_message(const std::string& text);
    // The page posted a value that is no text; `value_json` is its JSON form, if any.
    void on_posted_value(const std::string& value_json);
    void on_focus(bool focused);
    void on_close_requested();
    void on_destroyed();
    void on_load_committed();
    // The window manager has mapped the window.
    void on_mapped();
    // The screen's monitors changed.
    void on_monitors_changed();
    // A transparent window where nothing composites the screen is cut to its
    // page's card, and the page told so; the whole window again once
    // something does. Called as compositors come and go and as the window
    // changes size.
    void follow_compositing();

    static Monitor describe(GdkMonitor* monitor);

private:
    std::string gone() const { return "the window '" + config_.label + "' is closed"; }

    // Dispatches the call, or answers or logs why the message was refused.
    void handle_message(ParsedMessage parsed);

    template <class F>
    Result<void> request(F apply);
    template <class T, class F>
    Result<T> query(F read);

    GdkMonitor* monitor();

    // The monitors as the window system lists them, when it can (see
    // platform/gdk_window_system.hpp); none where GDK's list must serve.
    struct ScreenMonitors {
        std::vector<Monitor> monitors;  // never empty
        std::size_t primary = 0;
    };
    std::optional<ScreenMonitors> screen_monitors();

    // Where the window stands on the screen, frame included, in physical
    // pixels. A hidden window's X window keeps its place, so this is also
    // where it shows next unless it is moved.
    PhysicalRect screen_rect();

    // The window with its frame, in logical pixels. A hidden window has the
    // frame the window manager last reported for it.
    GdkRectangle frame();
    // That frame's widths, logical pixels.
    platform::FrameExtents reported_frame();

    // Raises the window on the current desktop and asks for the keyboard
    // focus, for the user's input at `time` (none: the current event's).
    void raise_and_focus(InputTime time);

    // What the window follows of its screen (gtk_app_window_screen.cpp):
    // changes of the monitors, and of a compositor for a transparent window.
    void watch_screen();
    void unwatch_screen();
    // Keeps a shown window that the program placed itself on the monitors.
    void keep_on_monitors();
    void cut_to_card();

    void resize(int width, int height);

    // Where a shown overlay's corner stands (physical pixels); none while hidden.
    std::optional<PhysicalPosition> overlay_corner();

    // Moves the window's outer top-left corner to (x, y), logical pixels
    // (gtk_app_window_placement.cpp tells how a hidden window keeps the place).
    void move_to(int x, int y);

    // A window the user may not resize has a minimum and maximum size equal to
    // its size. (GTK's own non-resizable mode lets a window grow but never
    // shrink again under program control.)
    void fix_size(int width, int height);

    void apply_geometry_hints();

    std::shared_ptr<GtkApp> host_;
    WindowConfig config_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::atomic<bool> destroyed_{false};
    bool committed_ = false;
    bool keep_on_close_ = false;
    int fixed_width_ = 0;  // the fixed size of a window the user may not resize
    int fixed_height_ = 0;
    bool user_positioned_ = false;  // the program has placed the window
    bool overlay_ = false;          // shown above all windows as a surface of its own (platform::make_overlay)
    // Where the program last asked a hidden window's frame to map, the
    // position it sent for that, and how far the window manager moved the
    // window from the position sent when it last mapped it
    // (gtk_app_window_placement.cpp).
    std::optional<GdkPoint> asked_for_map_;
    GdkPoint sent_for_map_{0, 0};
    GdkPoint map_shift_{0, 0};
    GdkRGBA background_{1, 1, 1, 1};  // the window's own paint before the page draws
    std::unique_ptr<platform::FocusWatch> focus_watch_;
    platform::FrameExtents frame_extents_;  // as last reported, window-system pixels
    GdkScreen* screen_ = nullptr;           // watched for the signals below
    std::vector<gulong> screen_signals_;
    std::vector<gulong> display_signals_;  // on the screen's display
    bool keeping_on_monitors_ = false;     // a keep_on_monitors is posted
    bool cut_to_card_ = false;             // the window is cut to its card
    bool focused_ = false;                 // as last told to the page (loop thread)
    std::vector<std::string> pending_scripts_;
};

}  // namespace penwick::host
