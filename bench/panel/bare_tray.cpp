// The start-up benchmark's baseline: a bare GTK program showing one tray
// icon and nothing else (no web engine, no service, no settings). Its icon is
// what the program shows in an XEmbed system tray: GTK's status icon, drawn
// by name from a private folder as the program's symbolic icon is, and shown
// at once, as the program shows it. Usage:
//   penwick_bare_tray ICON.symbolic.png
// (the program's own pre-encoded symbolic icon, config/icons/). The icon's
// window has the class name "penwick-bare-tray", which the benchmark's probe
// waits for.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

// GtkStatusIcon is deprecated in GTK 3 but is the XEmbed tray icon there is.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

int main(int argc, char** argv) {
    g_set_prgname("penwick-bare-tray");
    gtk_init(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ICON.symbolic.png\n", argv[0]);
        return 2;
    }
    gchar* image = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(argv[1], &image, &size, &error)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error->message);
        return 1;
    }
    gchar* dir = g_dir_make_tmp("penwick-bare-tray-XXXXXX", nullptr);
    const std::string icon = std::string(dir) + "/bare-tray-symbolic.symbolic.png";
    g_file_set_contents(icon.c_str(), image, static_cast<gssize>(size), nullptr);
    g_free(image);
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), dir);

    GtkStatusIcon* status_icon = gtk_status_icon_new_from_icon_name("bare-tray-symbolic");
    gtk_status_icon_set_title(status_icon, "bare tray");
    // The benchmark ends it with SIGTERM; its icon folder goes with it.
    g_unix_signal_add(
        SIGTERM,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_main();

    g_object_unref(status_icon);
    g_remove(icon.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}

G_GNUC_END_IGNORE_DEPRECATIONS
