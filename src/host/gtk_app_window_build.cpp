// Building a window of the GTK host: the toplevel with its hints, the web
// view with the bridge and the page's first look, and the paint the window
// shows before its page has drawn.
#include <cmath>
#include <string>

#include "host/bridge.hpp"
#include "host/gtk_app.hpp"
#include "host/gtk_app_window.hpp"
#include "host/gtk_app_window_signals.hpp"
#include "host/page_look.hpp"
#include "host/web_memory.hpp"

namespace penwick::host {
namespace {

// Without accelerated OpenGL (most X11 machines: Mesa's software
// rasteriser) WebKit's compositor re-blends the whole window on every caret
// blink or animation frame, backdrop blurs included: a quarter of a core
// for an idle panel. Painting without compositing repaints only what
// changed. The pages' cards are opaque, so the blurs behind them never showed.
void render_without_compositing(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

extern "C" {
static gboolean on_draw_clear(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}
// Paints the window in the page's background until the web view draws over it.
static gboolean on_draw_background(GtkWidget*, cairo_t* cr, gpointer data) {
    const auto* colour = static_cast<const GdkRGBA*>(data);
    cairo_save(cr);
    gdk_cairo_set_source_rgba(cr, colour);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}
}

// Whether the desktop's theme is dark, as WebKitGTK judges it for the page's
// colour-scheme query.
static bool theme_prefers_dark(GtkWidget* widget) {
    GtkSettings* settings = gtk_widget_get_settings(widget);
    if (!settings) return false;
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    const bool dark = prefer_dark || (theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark")));
    g_free(theme);
    return dark;
}

}  // namespace

void GtkAppWindow::build(WebKitWebContext* context, const std::string& appearance) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, config_.title.c_str());
    const int width = static_cast<int>(std::lround(config_.width));
    const int height = static_cast<int>(std::lround(config_.height));
    gtk_window_set_default_size(window, width, height);
    if (!config_.resizable) fix_size(width, height);
    gtk_window_set_decorated(window, config_.decorations);
    gtk_window_set_keep_above(window, config_.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config_.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, config_.skip_taskbar);
    gtk_window_set_focus_on_map(window, config_.focus);
    gtk_window_set_accept_focus(window, TRUE);
    if (config_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    connect_script_messages(this, content);
    webkit_user_content_manager_register_script_message_handler(content, "penwick");
    const std::string init = bridge_init_script(config_.label);
    WebKitUserScript* script = webkit_user_script_new(init.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (const std::string look = appearance_class_script(appearance); !look.empty()) {
        WebKitUserScript* shade = webkit_user_script_new(look.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, shade);
        webkit_user_script_unref(shade);
    }

    keep_hidden_memory_small(context, window_);
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // The page copies results to the clipboard.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    render_without_compositing(settings);

    if (config_.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
            gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
        g_signal_connect(window_, "draw", G_CALLBACK(on_draw_clear), nullptr);
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    } else if (auto colour = background_for(appearance_is_dark(appearance, theme_prefers_dark(window_)),
                                            config_.light_background, config_.dark_background)) {
        background_ =
            GdkRGBA{((*colour >> 16) & 0xff) / 255.0, ((*colour >> 8) & 0xff) / 255.0, (*colour & 0xff) / 255.0, 1};
        webkit_web_view_set_background_color(view_, &background_);
        gtk_widget_set_app_paintable(window_, TRUE);
        g_signal_connect(window_, "draw", G_CALLBACK(on_draw_background), &background_);
    }

    connect_window_signals(this, window_, view_);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    // A window kept on top becomes an overlay where the window system keeps
    // windows on top only so (Wayland); before it is realized.
    if (config_.always_on_top) overlay_ = platform::make_overlay(window_);
    // An overlay draws its web view only with a size request of its own
    // (gtk-layer-shell 0.8 with WebKitGTK: without it no frame is ever drawn).
    if (overlay_) gtk_widget_set_size_request(window_, width, height);
    // Realized at once, so position and monitor queries answer while hidden.
    gtk_widget_realize(window_);
    watch_screen();
    focus_watch_ = platform::watch_focus(window_, [this](bool focused) { on_focus(focused); });
    if (!focus_watch_) connect_focus_signals(this, window_);

    std::string url = config_.url;
    while (!url.empty() && url.front() == '/') url.erase(0, 1);
    webkit_web_view_load_uri(view_, (std::string(PAGE_BASE) + url).c_str());
    if (config_.visible) {
        gtk_widget_show(window_);
        if (config_.focus) gtk_window_present(window);
    }
}

}  // namespace penwick::host
