#include "host/tray_indicator.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "platform/gdk_window_system.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is the XEmbed tray icon there is.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace penwick::host {
namespace {

struct TrayIndicator {
    AppIndicator parent;
};
struct TrayIndicatorClass {
    AppIndicatorClass parent_class;
};

// The icon built before the library asked for it; the library takes it over
// from its fallback call (a reference moves with it).
constexpr const char* EARLY_ICON = "penwick-early-status-icon";

// The early icon, taken off the indicator (with its reference), or null.
GtkStatusIcon* take_early_icon(GObject* indicator) {
    return static_cast<GtkStatusIcon*>(g_object_steal_data(indicator, EARLY_ICON));
}

void on_new_status(AppIndicator* indicator, const gchar*, gpointer icon) {
    gtk_status_icon_set_visible(GTK_STATUS_ICON(icon),
                                app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
}

// A click on the icon, left or right, opens the indicator's menu.
void popup_menu(GtkStatusIcon* icon, AppIndicator* indicator, guint button, guint32 time) {
    GtkMenu* menu = app_indicator_get_menu(indicator);
    if (!menu) return;
    gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}
void on_activate(GtkStatusIcon* icon, gpointer indicator) {
    popup_menu(icon, APP_INDICATOR(indicator), 1, gtk_get_current_event_time());
}
void on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer indicator) {
    popup_menu(icon, APP_INDICATOR(indicator), button, time);
}

void add_icon_search_path(const gchar* path) {
    if (!path) return;
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    gchar** paths = nullptr;
    gint count = 0;
    gtk_icon_theme_get_search_path(theme, &paths, &count);
    bool present = false;
    for (gint i = 0; i < count && !present; ++i) present = g_strcmp0(paths[i], path) == 0;
    g_strfreev(paths);
    if (!present) gtk_icon_theme_append_search_path(theme, path);
}

GtkStatusIcon* build_status_icon(AppIndicator* indicator) {
    add_icon_search_path(app_indicator_get_icon_theme_path(indicator));
    const gboolean visible = app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE;
    auto* icon =
        GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "icon-name", app_indicator_get_icon(indicator), "title",
                                     app_indicator_get_title(indicator), "visible", visible, nullptr));
    // The icon's window exists from the icon's construction on (it is docked
    // at once); the class name goes on that window.
    platform::set_status_icon_class(icon, app_indicator_get_id(indicator));
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(on_new_status), icon);
    g_signal_connect(icon, "activate", G_CALLBACK(on_activate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_popup_menu), indicator);
    return icon;
}

// Where the display has no XEmbed icons (Wayland), there is no fallback:
// the indicator shows once a StatusNotifier host comes up.
GtkStatusIcon* fallback(AppIndicator* indicator) {
    if (auto* early = take_early_icon(G_OBJECT(indicator))) return early;
    if (!platform::status_icons_supported()) return nullptr;
    return build_status_icon(indicator);
}

void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
    if (!icon) return;
    g_signal_handlers_disconnect_by_data(indicator, icon);
    g_signal_handlers_disconnect_by_data(icon, indicator);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
}

// The early icon when a StatusNotifier host came up before the library took
// the icon over: the host shows the indicator, the icon goes.
void on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer) {
    if (!connected) return;
    if (auto* early = take_early_icon(G_OBJECT(indicator))) drop_status_icon(indicator, early);
}

void tray_indicator_dispose(GObject* object) {
    if (auto* early = take_early_icon(object)) drop_status_icon(APP_INDICATOR(object), early);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->dispose(object);
}

void tray_indicator_class_init(gpointer klass, gpointer) {
    auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
    indicator_class->fallback = fallback;
    indicator_class->unfallback = drop_status_icon;
    G_OBJECT_CLASS(klass)->dispose = tray_indicator_dispose;
}

GType tray_indicator_type() {
    static const GType type =
        g_type_register_static_simple(APP_INDICATOR_TYPE, "PenwickTrayIndicator", sizeof(TrayIndicatorClass),
                                      tray_indicator_class_init, sizeof(TrayIndicator), nullptr, GTypeFlags(0));
    return type;
}

bool status_notifier_host_present() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// Waits for the docked icon's window to be mapped and painted once.
struct IconWait {
    std::function<void()> ready;
    std::unique_ptr<platform::MapWatch> map_watch;
    GdkFrameClock* clock = nullptr;
    gulong paint_handler = 0;
    guint limit = 0;

    void finish() {
        if (!ready) return;
        auto call = std::move(ready);
        ready = nullptr;
        if (limit) g_source_remove(limit);
        limit = 0;
        if (paint_handler) g_signal_handler_disconnect(clock, paint_handler);
        paint_handler = 0;
        map_watch.reset();
        g_clear_object(&clock);
        call();
        delete this;
    }
    static void on_after_paint(GdkFrameClock*, gpointer data) {
        auto* self = static_cast<IconWait*>(data);
        if (self->map_watch->mapped()) self->finish();
    }
    static gboolean on_limit(gpointer data) {
        auto* self = static_cast<IconWait*>(data);
        self->limit = 0;
        self->finish();
        return G_SOURCE_REMOVE;
    }
};

}  // namespace

AppIndicator* new_tray_indicator(const char* id, const char* icon_name, const char* icon_theme_path) {
    auto* indicator = APP_INDICATOR(g_object_new(tray_indicator_type(), "id", id, "category", "ApplicationStatus",
                                                 "icon-name", icon_name, "icon-theme-path", icon_theme_path, nullptr));
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(on_connection_changed), nullptr);
    return indicator;
}

void show_tray_fallback_now(AppIndicator* indicator) {
    if (!platform::status_icons_supported() || g_object_get_data(G_OBJECT(indicator), EARLY_ICON) ||
        status_notifier_host_present())
        return;
    g_object_set_data(G_OBJECT(indicator), EARLY_ICON, build_status_icon(indicator));
}

void when_tray_icon_shown(AppIndicator* indicator, unsigned limit_ms, std::function<void()> ready) {
    auto* icon = static_cast<GtkStatusIcon*>(g_object_get_data(G_OBJECT(indicator), EARLY_ICON));
    GdkWindow* window = icon && platform::system_tray_present(gtk_status_icon_get_screen(icon))
                            ? platform::status_icon_window(icon)
                            : nullptr;
    auto map_watch = platform::watch_mapped(window);
    if (!map_watch) {
        ready();
        return;
    }
    auto* wait = new IconWait;
    wait->ready = std::move(ready);
    wait->map_watch = std::move(map_watch);
    wait->clock = GDK_FRAME_CLOCK(g_object_ref(gdk_window_get_frame_clock(window)));
    wait->paint_handler = g_signal_connect(wait->clock, "after-paint", G_CALLBACK(IconWait::on_after_paint), wait);
    wait->limit = g_timeout_add(limit_ms, IconWait::on_limit, wait);
}

}  // namespace penwick::host

G_GNUC_END_IGNORE_DEPRECATIONS
