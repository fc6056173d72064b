// The start-up benchmark's baseline: a bare GTK program showing one tray
// icon with the tray library the program uses (Ayatana AppIndicator, which
// falls back to an XEmbed status icon where no indicator host runs), and
// nothing else: no web engine, no service, no settings. Usage:
//   penwick_bare_tray ICON.svg
// The icon is given as the program's own tray mark; it is drawn as a
// symbolic icon from a private theme folder, as the program draws its own.
// The status icon's window has the class name "penwick-bare-tray", which the
// benchmark's probe waits for.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    g_set_prgname("penwick-bare-tray");
    gtk_init(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ICON.svg\n", argv[0]);
        return 2;
    }
    gchar* svg = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(argv[1], &svg, &size, &error)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error->message);
        return 1;
    }
    gchar* dir = g_dir_make_tmp("penwick-bare-tray-XXXXXX", nullptr);
    const std::string icon = std::string(dir) + "/bare-tray-symbolic.svg";
    g_file_set_contents(icon.c_str(), svg, static_cast<gssize>(size), nullptr);
    g_free(svg);

    AppIndicator* indicator =
        app_indicator_new_with_path("penwick-bare-tray", "bare-tray-symbolic", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir);
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* quit = gtk_menu_item_new_with_label("Quit");
    g_signal_connect(quit, "activate", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
    gtk_widget_show_all(menu);
    // The benchmark ends it with SIGTERM; its icon folder goes with it.
    g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, nullptr);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    gtk_main();

    g_object_unref(indicator);
    g_remove(icon.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}
