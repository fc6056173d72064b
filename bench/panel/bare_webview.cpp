// The benchmarks' baseline: a bare WebKitGTK window showing a page, with
// nothing of Penwick around it (no bridge, no tray, no settings of ours).
// It is built the way any WebKitGTK program would build it: a top-level
// window with an RGBA visual and a transparent web view, WebKit's default
// settings. Usage:
//   penwick_bare_webview URL [WIDTH HEIGHT]
// The page opens its card with the same actions as the panel (see the
// stand-in below), so each benchmark row compares like with like.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The page expects its host's message port. This stand-in answers every call
// at once, as the panel's host would for a signed-in user: the event
// subscriptions succeed, the actions are the development service's list (the
// one the panel shows in the benchmarks), every other command answers null.
// Once the page listens for "shortcut-triggered" it is told the hotkey was
// pressed without a capture (so it opens its card, as the panel does for the
// tray's open item), and its text field gets the focus so a caret blinks.
constexpr const char* host_stand_in = R"JS(
window.__PENWICK__ = {
  label: 'main', queue: [], onMessage: null, opened: false, nextEventId: 1,
  deliver(m) { if (this.onMessage) this.onMessage(m); else this.queue.push(m); },
  answer(call) {
    switch (call.cmd) {
      case 'plugin:event|listen': return this.nextEventId++;
      case 'get_auth_status': return { logged_in: true, email: 'bench@example.com' };
      case 'get_actions': return [
        { key: 'improve-writing', label: 'Improve Writing', icon: 'auto_fix_high' },
        { key: 'fix-grammar', label: 'Fix Spelling & Grammar', icon: 'spellcheck' },
        { key: 'make-shorter', label: 'Make Shorter', icon: 'compress' },
        { key: 'make-longer', label: 'Make Longer', icon: 'expand' },
        { key: 'summarize', label: 'Summarize', icon: 'summarize' },
        { key: 'bullet-points', label: 'Bullet Points', icon: 'format_list_bulleted' }];
      default: return null;
    }
  },
  post(call) {
    const value = this.answer(call);
    setTimeout(() => {
      this.deliver({ kind: 'answer', id: call.id, ok: true, value });
      if (call.cmd === 'plugin:event|listen' && call.args.event === 'shortcut-triggered' && !this.opened) {
        this.opened = true;
        setTimeout(() => this.open(50), 0);
      }
    }, 0);
  },
  open(tries) {
    if (tries === 50)
      this.deliver({ kind: 'event', event: 'shortcut-triggered', payload: { error: 'unable-to-select-text' } });
    const field = document.querySelector('textarea');
    if (field) field.focus();
    else if (tries > 0) setTimeout(() => this.open(tries - 1), 100);
  }
};
)JS";

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const int width = argc > 3 ? std::atoi(argv[2]) : 600;
    const int height = argc > 3 ? std::atoi(argv[3]) : 300;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* stand_in = webkit_user_script_new(
        host_stand_in, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, stand_in);
    webkit_user_script_unref(stand_in);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    // The built page is a set of files; its module script needs file access.
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
