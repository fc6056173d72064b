#include "host/gtk_app_window.hpp"

#include <algorithm>
#include <cmath>

#include "host/bridge.hpp"
#include "host/gtk_app.hpp"
#include "host/page_trace.hpp"

namespace penwick::host {

namespace {
// Whether `a` comes after `b` on the window system's clock, which wraps
// around every 49.7 days.
bool later(InputTime a, InputTime b) { return static_cast<std::int32_t>(a - b) > 0; }
}  // namespace

// --- reaching the event loop -------------------------------------------------

template <class F>
Result<void> GtkAppWindow::request(F apply) {
    if (destroyed_) return fail(gone());
    if (host_->on_loop_thread()) {
        if (!window_) return fail(gone());
        apply(*this);
        return {};
    }
    auto self = shared_from_this();
    if (!host_->queue().push([self, apply]() mutable {
            if (!self->destroyed_ && self->window_) apply(*self);
        }))
        return fail(LOOP_STOPPED);
    return {};
}

template <class T, class F>
Result<T> GtkAppWindow::query(F read) {
    if (destroyed_) return fail(gone());
    auto self = shared_from_this();
    return host_->on_loop<T>([self, read]() -> Result<T> {
        if (self->destroyed_ || !self->window_) return fail(self->gone());
        return read(*self);
    });
}

// --- the page ---------------------------------------------------------------

void GtkAppWindow::run_script(const std::string& script) {
    if (!view_) return;
    if (!committed_) {
        pending_scripts_.push_back(script);
        return;
    }
    trace_page_script(config_.label, script);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkAppWindow::on_load_committed() {
    committed_ = true;
    auto scripts = std::move(pending_scripts_);
    pending_scripts_.clear();
    for (const auto& script : scripts) run_script(script);
}

void GtkAppWindow::on_focus(bool focused) {
    focused_ = focused;
    run_script(event_script(focused ? "host://focus" : "host://blur", nullptr));
    host_->dispatch_window_event(config_.label, focused ? WindowEventKind::Focused : WindowEventKind::Unfocused);
}

void GtkAppWindow::on_close_requested() {
    host_->dispatch_window_event(config_.label, WindowEventKind::CloseRequested);
}

void GtkAppWindow::on_destroyed() {
    if (destroyed_.exchange(true)) return;
    window_ = nullptr;
    view_ = nullptr;
    focus_watch_.reset();
    unwatch_screen();
    pending_scripts_.clear();
    auto keep = shared_from_this();  // the host's map holds the last reference
    host_->forget(config_.label);
    host_->dispatch_window_event(config_.label, WindowEventKind::Destroyed);
}

Result<void> GtkAppWindow::emit(std::string_view event, const OrderedJson& payload) {
    return request([script = event_script(event, payload)](GtkAppWindow& w) { w.run_script(script); });
}

// --- requests ---------------------------------------------------------------

Result<void> GtkAppWindow::show() {
    return request([](GtkAppWindow& w) { gtk_widget_show(w.window_); });
}

Result<void> GtkAppWindow::hide() {
    return request([](GtkAppWindow& w) { gtk_widget_hide(w.window_); });
}

Result<void> GtkAppWindow::set_focus() {
    return request([](GtkAppWindow& w) {
        if (!platform::present_with_token(w.window_)) w.raise_and_focus(NO_INPUT_TIME);
    });
}

Result<void> GtkAppWindow::present(InputTime time) {
    return request([time](GtkAppWindow& w) {
        // Where the window system hands the focus over with a token instead
        // of a time (Wayland), the token brings the window forward, shown.
        if (platform::present_with_token(w.window_)) return;
        InputTime when = time;
        if (when != NO_INPUT_TIME)
            if (const InputTime now = platform::server_time(gtk_widget_get_window(w.window_)); later(now, when))
                when = now;
        // GTK maps a hidden window presented with a time with that time as
        // its _NET_WM_USER_TIME, which the window manager reads as it maps it.
        if (!gtk_widget_get_visible(w.window_)) gtk_window_present_with_time(GTK_WINDOW(w.window_), when);
        w.raise_and_focus(when);
    });
}

void GtkAppWindow::raise_and_focus(InputTime time) {
    // A window left on another desktop comes to the user's, where the
    // window manager would not switch desktops for it.
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk && gtk_widget_get_mapped(window_)) platform::move_to_current_desktop(gdk);
    // Without a time GTK takes the last input it saw on the display.
    gtk_window_present_with_time(GTK_WINDOW(window_), time != NO_INPUT_TIME ? time : gtk_get_current_event_time());
}

Result<void> GtkAppWindow::center() {
    return request([](GtkAppWindow& w) {
        if (w.overlay_) {
            platform::place_overlay(w.window_, std::nullopt);
            return;
        }
        GdkMonitor* monitor = w.monitor();
        if (!monitor) return;  // a display without monitors: nothing to centre on
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
        w.move_to(area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    });
}

Result<void> GtkAppWindow::set_position(PhysicalPosition p) {
    return request([p](GtkAppWindow& w) {
        int scale = gtk_widget_get_scale_factor(w.window_);
        w.move_to(p.x / scale, p.y / scale);
    });
}

Result<void> GtkAppWindow::set_position(LogicalPosition p) {
    return request(
        [p](GtkAppWindow& w) { w.move_to(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))); });
}

// An overlay stands where it was placed; while hidden it stands nowhere (the
// compositor chooses its output when it shows).
std::optional<PhysicalPosition> GtkAppWindow::overlay_corner() {
    auto corner = platform::overlay_position(window_);
    if (!corner) return std::nullopt;
    const int scale = gtk_widget_get_scale_factor(window_);
    return PhysicalPosition{corner->x * scale, corner->y * scale};
}

Result<void> GtkAppWindow::set_size(LogicalSize s) {
    return request([s](GtkAppWindow& w) {
        w.resize(static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height)));
    });
}

Result<void> GtkAppWindow::close() {
    return request([](GtkAppWindow& w) { gtk_window_close(GTK_WINDOW(w.window_)); });
}

// --- queries ----------------------------------------------------------------

Result<bool> GtkAppWindow::is_visible() {
    return query<bool>([](GtkAppWindow& w) -> Result<bool> { return gtk_widget_get_visible(w.window_) != FALSE; });
}

Result<bool> GtkAppWindow::is_focused() {
    return query<bool>([](GtkAppWindow& w) -> Result<bool> { return gtk_widget_get_visible(w.window_) && w.focused_; });
}

Result<PhysicalPosition> GtkAppWindow::outer_position() {
    return query<PhysicalPosition>([](GtkAppWindow& w) -> Result<PhysicalPosition> {
        if (w.overlay_) return w.overlay_corner().value_or(PhysicalPosition{});
        auto frame = w.frame();
        int scale = gtk_widget_get_scale_factor(w.window_);
        return PhysicalPosition{frame.x * scale, frame.y * scale};
    });
}

Result<PhysicalSize> GtkAppWindow::outer_size() {
    return query<PhysicalSize>([](GtkAppWindow& w) -> Result<PhysicalSize> {
        auto frame = w.frame();
        int scale = gtk_widget_get_scale_factor(w.window_);
        return PhysicalSize{static_cast<std::uint32_t>(std::max(0, frame.width * scale)),
                            static_cast<std::uint32_t>(std::max(0, frame.height * scale))};
    });
}

Result<double> GtkAppWindow::scale_factor() {
    return query<double>(
        [](GtkAppWindow& w) -> Result<double> { return static_cast<double>(gtk_widget_get_scale_factor(w.window_)); });
}

Result<std::optional<Monitor>> GtkAppWindow::current_monitor() {
    return query<std::optional<Monitor>>([](GtkAppWindow& w) -> Result<std::optional<Monitor>> {
        // A hidden overlay is on no monitor until the compositor shows it.
        if (w.overlay_ && !gtk_widget_get_mapped(w.window_)) return std::optional<Monitor>{};
        if (auto screen = w.screen_monitors()) return monitor_holding(screen->monitors, w.screen_rect());
        GdkMonitor* monitor = w.monitor();
        if (!monitor) return std::optional<Monitor>{};
        return std::optional<Monitor>{describe(monitor)};
    });
}

Result<std::optional<Monitor>> GtkAppWindow::primary_monitor() {
    return query<std::optional<Monitor>>([](GtkAppWindow& w) -> Result<std::optional<Monitor>> {
        if (auto screen = w.screen_monitors()) return std::optional<Monitor>{screen->monitors[screen->primary]};
        GdkDisplay* display = gtk_widget_get_display(w.window_);
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) return std::optional<Monitor>{};
        return std::optional<Monitor>{describe(monitor)};
    });
}

Result<PhysicalPosition> GtkAppWindow::inner_position() {
    return query<PhysicalPosition>([](GtkAppWindow& w) -> Result<PhysicalPosition> {
        int x = 0, y = 0;
        if (GdkWindow* gdk = gtk_widget_get_window(w.window_)) gdk_window_get_origin(gdk, &x, &y);
        int scale = gtk_widget_get_scale_factor(w.window_);
        return PhysicalPosition{x * scale, y * scale};
    });
}

Result<PhysicalSize> GtkAppWindow::inner_size() {
    return query<PhysicalSize>([](GtkAppWindow& w) -> Result<PhysicalSize> {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
        int scale = gtk_widget_get_scale_factor(w.window_);
        return PhysicalSize{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
    });
}

Result<std::string> GtkAppWindow::title() {
    return query<std::string>([](GtkAppWindow& w) -> Result<std::string> {
        const char* title = gtk_window_get_title(GTK_WINDOW(w.window_));
        return std::string(title ? title : "");
    });
}

Result<std::string> GtkAppWindow::theme() {
    return query<std::string>([](GtkAppWindow& w) -> Result<std::string> {
        gboolean dark = FALSE;
        if (GtkSettings* settings = gtk_widget_get_settings(w.window_))
            g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        return std::string(dark ? "dark" : "light");
    });
}

Result<WindowFlags> GtkAppWindow::flags() {
    return query<WindowFlags>([](GtkAppWindow& w) -> Result<WindowFlags> {
        WindowFlags flags;
        GdkWindow* gdk = gtk_widget_get_window(w.window_);
        GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
        flags.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
        flags.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
        flags.maximized = gtk_window_is_maximized(GTK_WINDOW(w.window_));
        flags.decorated = gtk_window_get_decorated(GTK_WINDOW(w.window_));
        flags.resizable = w.config_.resizable;
        flags.maximizable = w.config_.resizable;
        flags.minimizable = true;
        flags.closable = gtk_window_get_deletable(GTK_WINDOW(w.window_));
        flags.enabled = gtk_widget_get_sensitive(w.window_);
        flags.always_on_top = w.config_.always_on_top;
        return flags;
    });
}

Result<std::vector<Monitor>> GtkAppWindow::available_monitors() {
    return query<std::vector<Monitor>>([](GtkAppWindow& w) -> Result<std::vector<Monitor>> {
        if (auto screen = w.screen_monitors()) return screen->monitors;
        GdkDisplay* display = gtk_widget_get_display(w.window_);
        std::vector<Monitor> monitors;
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
            monitors.push_back(describe(gdk_display_get_monitor(display, i)));
        return monitors;
    });
}

// --- monitors ---------------------------------------------------------------

Monitor GtkAppWindow::describe(GdkMonitor* monitor) {
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    int scale = gdk_monitor_get_scale_factor(monitor);
    Monitor out;
    if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
    out.position = {geometry.x * scale, geometry.y * scale};
    out.size = {static_cast<std::uint32_t>(geometry.width * scale),
                static_cast<std::uint32_t>(geometry.height * scale)};
    out.scale_factor = scale;
    return out;
}

GdkMonitor* GtkAppWindow::monitor() {
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk)) return monitor;
    }
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

std::optional<GtkAppWindow::ScreenMonitors> GtkAppWindow::screen_monitors() {
    auto listed = platform::listed_monitors(gtk_widget_get_display(window_), gtk_widget_get_scale_factor(window_));
    if (!listed) return std::nullopt;
    ScreenMonitors out;
    out.primary = listed->primary;
    for (const platform::MonitorArea& area : listed->monitors) {
        Monitor monitor;
        monitor.name = area.name;
        monitor.position = {area.x, area.y};
        monitor.size = {area.width, area.height};
        monitor.scale_factor = area.scale_factor;
        out.monitors.push_back(std::move(monitor));
    }
    return out;
}

}  // namespace penwick::host
