// The panel's presentation on Wayland: a layer-shell overlay (gtk-layer-shell)
// where the compositor has a layer shell whose surfaces can take the keyboard
// on demand (version 4: the panel takes it when shown and gives it up when
// the user turns to another window, so the focus rule works), else an
// ordinary window, which the compositor places and which asks for the focus
// with an xdg-activation token.
#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

#include "platform/linux/wayland/activation.hpp"
#include "platform/linux/wayland/backend.hpp"

namespace penwick::platform::wayland {

namespace {

// The first layer-shell version with on-demand keyboard interactivity.
constexpr guint ON_DEMAND_KEYBOARD_VERSION = 4;

bool on_wayland(GtkWidget* widget) { return widget && GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget)); }

bool is_overlay(GtkWidget* toplevel) { return on_wayland(toplevel) && gtk_layer_is_layer_window(GTK_WINDOW(toplevel)); }

// The monitor the overlay shows on: the one it was put on, else the one the
// compositor chose (where its surface entered).
GdkMonitor* shown_monitor(GtkWidget* toplevel) {
    if (GdkMonitor* chosen = gtk_layer_get_monitor(GTK_WINDOW(toplevel))) return chosen;
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (!window) return nullptr;
    return gdk_display_get_monitor_at_window(gtk_widget_get_display(toplevel), window);
}

}  // namespace

bool make_overlay(GtkWidget* toplevel) {
    if (!on_wayland(toplevel) || gtk_widget_get_realized(toplevel)) return false;
    if (!gtk_layer_is_supported() || gtk_layer_get_protocol_version() < ON_DEMAND_KEYBOARD_VERSION) return false;
    GtkWindow* window = GTK_WINDOW(toplevel);
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, "penwick");
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    return true;
}

void place_overlay(GtkWidget* toplevel, std::optional<LayoutPoint> position) {
    if (!is_overlay(toplevel)) return;
    GtkWindow* window = GTK_WINDOW(toplevel);
    const GtkLayerShellEdge edges[] = {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                                       GTK_LAYER_SHELL_EDGE_BOTTOM};
    if (!position) {
        // No edge: the compositor centres the surface, on the output it
        // chooses when none is named.
        gtk_layer_set_monitor(window, nullptr);
        for (GtkLayerShellEdge edge : edges) {
            gtk_layer_set_anchor(window, edge, FALSE);
            gtk_layer_set_margin(window, edge, 0);
        }
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    GdkMonitor* target = gdk_display_get_monitor_at_point(display, position->x, position->y);
    if (!target) return;
    // Naming the monitor the surface is on already would make it anew (a
    // flicker, and a loss of focus that would close the panel while the
    // user drags it): only another monitor is named.
    if (target != shown_monitor(toplevel)) gtk_layer_set_monitor(window, target);
    GdkRectangle area;
    gdk_monitor_get_geometry(target, &area);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, FALSE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, FALSE);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, position->x - area.x);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, position->y - area.y);
}

std::optional<LayoutPoint> overlay_position(GtkWidget* toplevel) {
    if (!is_overlay(toplevel) || !gtk_widget_get_mapped(toplevel)) return std::nullopt;
    GdkMonitor* monitor = shown_monitor(toplevel);
    if (!monitor) return std::nullopt;
    GtkWindow* window = GTK_WINDOW(toplevel);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    LayoutPoint corner{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
    if (gtk_layer_get_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT))
        corner.x = area.x + gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_LEFT);
    if (gtk_layer_get_anchor(window, GTK_LAYER_SHELL_EDGE_TOP))
        corner.y = area.y + gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_TOP);
    return corner;
}

bool present_with_token(GtkWidget* toplevel) {
    if (!on_wayland(toplevel)) return false;
    // GDK activates with the token it is given, else asks the compositor
    // for one of its own (which a compositor may refuse to a window that
    // got no input lately: the press went to another program).
    if (auto token = take_activation_token())
        gdk_wayland_display_set_startup_notification_id(gtk_widget_get_display(toplevel), token->c_str());
    gtk_window_present(GTK_WINDOW(toplevel));
    return true;
}

}  // namespace penwick::platform::wayland
