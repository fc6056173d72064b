// What a window of the GTK host follows of its screen: monitors that change
// while it is shown (a screen that shrinks, a monitor unplugged), and, for a
// transparent window, whether a compositor runs, without which its
// transparent pixels show black.
#include <algorithm>

#include "host/card_shape.hpp"

#include "host/gtk_app.hpp"
#include "host/gtk_app_window.hpp"
#include "host/page_look.hpp"

namespace penwick::host {
namespace {

extern "C" {
static void on_screen_monitors_changed(GdkScreen*, gpointer data) {
    static_cast<GtkAppWindow*>(data)->on_monitors_changed();
}
static void on_display_monitor_changed(GdkDisplay*, GdkMonitor*, gpointer data) {
    static_cast<GtkAppWindow*>(data)->on_monitors_changed();
}
static void on_screen_composited_changed(GdkScreen*, gpointer data) {
    static_cast<GtkAppWindow*>(data)->follow_compositing();
}
static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
    static_cast<GtkAppWindow*>(data)->follow_compositing();
}
}

}  // namespace

void GtkAppWindow::watch_screen() {
    screen_ = GDK_SCREEN(g_object_ref(gtk_widget_get_screen(window_)));
    GdkDisplay* display = gdk_screen_get_display(screen_);
    // A screen that changes size (one monitor resized) says only
    // size-changed; monitors added or taken away say so on the display.
    screen_signals_.push_back(g_signal_connect(screen_, "size-changed", G_CALLBACK(on_screen_monitors_changed), this));
    screen_signals_.push_back(
        g_signal_connect(screen_, "monitors-changed", G_CALLBACK(on_screen_monitors_changed), this));
    display_signals_.push_back(
        g_signal_connect(display, "monitor-added", G_CALLBACK(on_display_monitor_changed), this));
    display_signals_.push_back(
        g_signal_connect(display, "monitor-removed", G_CALLBACK(on_display_monitor_changed), this));
    if (config_.transparent && config_.card_inset > 0) {
        screen_signals_.push_back(
            g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_screen_composited_changed), this));
        // A cut follows the window's size (the page resizes the panel).
        g_signal_connect(window_, "size-allocate", G_CALLBACK(on_size_allocate), this);
        follow_compositing();
    }
}

void GtkAppWindow::unwatch_screen() {
    if (!screen_) return;
    GdkDisplay* display = gdk_screen_get_display(screen_);
    for (gulong id : screen_signals_) g_signal_handler_disconnect(screen_, id);
    for (gulong id : display_signals_) g_signal_handler_disconnect(display, id);
    screen_signals_.clear();
    display_signals_.clear();
    g_object_unref(screen_);
    screen_ = nullptr;
}

// One change of the screen raises several of these signals, and GDK updates
// its own lists as it raises them: the window looks once all have run.
void GtkAppWindow::on_monitors_changed() {
    if (keeping_on_monitors_) return;
    keeping_on_monitors_ = true;
    std::weak_ptr<GtkAppWindow> weak = weak_from_this();
    host_->queue().push([weak] {
        auto self = weak.lock();
        if (!self || self->destroyed_ || !self->window_) return;
        self->keeping_on_monitors_ = false;
        self->keep_on_monitors();
    });
}

// Only what the program placed itself (the panel): the window manager keeps
// the windows it placed.
void GtkAppWindow::keep_on_monitors() {
    if (!user_positioned_ || !gtk_widget_get_mapped(window_)) return;
    auto screen = screen_monitors();
    std::vector<Monitor> monitors;
    if (screen) {
        monitors = std::move(screen->monitors);
    } else {
        GdkDisplay* display = gtk_widget_get_display(window_);
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
            monitors.push_back(describe(gdk_display_get_monitor(display, i)));
    }
    auto kept = position_kept_on_monitors(monitors, screen_rect());
    if (!kept) return;
    const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
    move_to(kept->x / scale, kept->y / scale);
}

// Cut to the card, a transparent window shows no black around it. The page
// draws nothing opaque outside its card for it: WebKit (2.50, painting
// without compositing) keeps the opaque pixels of a region that turns
// transparent, so a card drawn over the whole window would stay there once
// a compositor starts.
void GtkAppWindow::follow_compositing() {
    const bool cut = !gdk_screen_is_composited(screen_);
    if (cut != cut_to_card_) {
        cut_to_card_ = cut;
        run_script(opaque_window_script(cut));
        if (!cut) gtk_widget_shape_combine_region(window_, nullptr);
    }
    if (cut) cut_to_card();
}

void GtkAppWindow::cut_to_card() {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    cairo_region_t* region = cairo_region_create();
    for (const ShapeRect& r : card_outline(width, height, config_.card_inset, config_.card_radius)) {
        const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
        cairo_region_union_rectangle(region, &rect);
    }
    gtk_widget_shape_combine_region(window_, region);
    cairo_region_destroy(region);
}

}  // namespace penwick::host
