// Where a window of the GTK host stands and how large it is: the frame and
// screen rectangles the queries read, and the moves and resizes the requests
// make, with the geometry hints that keep them.
#include <algorithm>

#include "host/gtk_app_window.hpp"

namespace penwick::host {

PhysicalRect GtkAppWindow::screen_rect() {
    GdkRectangle rect{0, 0, 0, 0};
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk && gtk_widget_get_mapped(window_)) {
        gdk_window_get_frame_extents(gdk, &rect);
    } else {
        if (gdk) gdk_window_get_origin(gdk, &rect.x, &rect.y);
        gtk_window_get_size(GTK_WINDOW(window_), &rect.width, &rect.height);
    }
    const int scale = gtk_widget_get_scale_factor(window_);
    return {{rect.x * scale, rect.y * scale},
            {static_cast<std::uint32_t>(std::max(0, rect.width * scale)),
             static_cast<std::uint32_t>(std::max(0, rect.height * scale))}};
}

GdkRectangle GtkAppWindow::frame() {
    GdkRectangle rect{0, 0, 0, 0};
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk && gtk_widget_get_visible(window_)) {
        gdk_window_get_frame_extents(gdk, &rect);
        return rect;
    }
    gtk_window_get_position(GTK_WINDOW(window_), &rect.x, &rect.y);
    gtk_window_get_size(GTK_WINDOW(window_), &rect.width, &rect.height);
    return rect;
}

void GtkAppWindow::resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (!config_.resizable) fix_size(width, height);
    if (overlay_) gtk_widget_set_size_request(window_, width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

// Moves the window's outer top-left corner to (x, y), logical pixels.
//
// GTK keeps the move of a hidden window for its next showing, but sends it
// only when it differs from the last position GTK itself asked for: a
// window moved since then by someone else (a drag handled by the window
// manager, another program) would come back where it was left. So the
// hidden X window is moved at once as well; unmapped, nothing of it shows,
// and the size hints' user-position flag tells the window manager to map
// it exactly there instead of placing it by its own rules.
void GtkAppWindow::move_to(int x, int y) {
    if (overlay_) {
        platform::place_overlay(window_, platform::LayoutPoint{x, y});
        return;
    }
    gtk_window_move(GTK_WINDOW(window_), x, y);
    if (gtk_widget_get_mapped(window_)) return;
    if (!user_positioned_) {
        user_positioned_ = true;
        apply_geometry_hints();
    }
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) gdk_window_move(gdk, x, y);
}

void GtkAppWindow::fix_size(int width, int height) {
    fixed_width_ = width;
    fixed_height_ = height;
    apply_geometry_hints();
}

void GtkAppWindow::apply_geometry_hints() {
    GdkGeometry hints{};
    int flags = 0;
    if (fixed_width_ > 0 && fixed_height_ > 0) {
        hints.min_width = hints.max_width = fixed_width_;
        hints.min_height = hints.max_height = fixed_height_;
        flags |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    }
    if (user_positioned_) flags |= GDK_HINT_USER_POS;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, static_cast<GdkWindowHints>(flags));
}

}  // namespace penwick::host
