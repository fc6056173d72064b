// A GTK window with one text field, driven line by line on standard input:
//   select TEXT   puts TEXT in the field, focuses it and selects all of it
//   deselect      focuses the field with nothing selected
//   own TEXT      puts TEXT on the clipboard as this application
//   delay MS      from now on, Ctrl+C copies MS milliseconds late (a busy program)
//   keys          prints "keys N": how many key presses reached the field so far
//   text          prints "text TEXT": what the field holds; unlike the others it
//                 leaves the focus where it is and answers "ready" at once
//   paste         prints "pasted TEXT": the clipboard's text, as a paste reads it
//   readonly      the field takes no typing from now on (it is not editable)
//   quit
// After each command it prints "ready" once the window is active and the
// field has the keyboard focus, so key input from a test reaches the field.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

GtkWidget* window = nullptr;
GtkWidget* entry = nullptr;
bool want_selection = false;
int copy_delay_ms = 0;
int key_presses = 0;

gboolean copy_late(gpointer text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), static_cast<const char*>(text), -1);
    g_free(text);
    return G_SOURCE_REMOVE;
}

// The field's own copy, postponed when a delay is set.
void on_copy(GtkEntry* field, gpointer) {
    if (copy_delay_ms == 0) return;
    g_signal_stop_emission_by_name(field, "copy-clipboard");
    int start = 0, end = 0;
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end)) return;
    g_timeout_add(copy_delay_ms, copy_late, gtk_editable_get_chars(GTK_EDITABLE(field), start, end));
}

gboolean on_key(GtkWidget*, GdkEventKey*, gpointer) {
    ++key_presses;
    return FALSE;
}

gboolean report_when_focused(gpointer) {
    if (gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(entry)) {
        if (want_selection)
            gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
        else
            gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
        std::puts("ready");
        std::fflush(stdout);
        return G_SOURCE_REMOVE;
    }
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(entry);
    return G_SOURCE_CONTINUE;
}

gboolean on_command(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* raw = nullptr;
    gsize length = 0;
    if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string line(raw, length);
    g_free(raw);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line == "quit") {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (line.rfind("select ", 0) == 0) {
        gtk_entry_set_text(GTK_ENTRY(entry), line.substr(7).c_str());
        want_selection = true;
    } else if (line == "deselect") {
        want_selection = false;
    } else if (line.rfind("delay ", 0) == 0) {
        copy_delay_ms = std::atoi(line.substr(6).c_str());
    } else if (line == "text") {
        std::printf("text %s\nready\n", gtk_entry_get_text(GTK_ENTRY(entry)));
        std::fflush(stdout);
        return G_SOURCE_CONTINUE;
    } else if (line == "keys") {
        std::printf("keys %d\n", key_presses);
    } else if (line == "readonly") {
        gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    } else if (line == "paste") {
        gchar* pasted = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::printf("pasted %s\n", pasted ? pasted : "");
        g_free(pasted);
    } else if (line.rfind("own ", 0) == 0) {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), line.substr(4).c_str(), -1);
    }
    gtk_widget_grab_focus(entry);
    g_timeout_add(20, report_when_focused, nullptr);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "capture source");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
    entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(entry, "copy-clipboard", G_CALLBACK(on_copy), nullptr);
    g_signal_connect(entry, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_command, nullptr);
    gtk_main();
    return 0;
}
