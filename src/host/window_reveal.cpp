// Showing a window whose page has drawn it before it shows.
//
// WebKitGTK stops the page's drawing while its view is unmapped and starts
// again only once the view maps: the window then maps with the last frame
// drawn before it was hidden, and the page's frame for this showing comes a
// round trip to the web process later. For a transparent window (the panel)
// the first frames after the map showed nothing at all.
//
// So such a window keeps its web view mapped inside the hidden toplevel:
// WebKit takes the view for visible and the page keeps drawing into the
// view's backing store, which costs nothing while the page does not change
// (the panel's page shows nothing while it is hidden). A showing maps and
// focuses the window at once, as before, with the window manager's opacity
// property at 0 (a compositing manager shows none of it; keys already reach
// it), and clears the property once the page has drawn what the showing's
// events changed and GTK has painted that into the window: the first frame
// on screen is the page's frame for this showing. The wait ends at a
// deadline as well, so a page that changes nothing, or keeps changing,
// still shows. Without a compositor the property does nothing and the
// window shows at its map, as any window does.
#include <memory>

#include "host/gtk_host_window.hpp"

namespace penwick::host {
namespace {

// A showing of a panel on a loaded machine took up to ~0.6 s from the map to
// the page's frame; past this the window shows with what is drawn.
constexpr guint REVEAL_DEADLINE_MS = 300;

// The body of an async function that returns once the page has drawn what
// changed in its document since the function started. The web process
// draws in its rendering updates: the animation-frame callbacks run first,
// then the frame is drawn and sent to the view, so a task queued from a
// callback runs once that frame is on its way, and the view takes it before
// this function's answer, which comes after it on the same connection. A
// change made between the callback and that task starts the wait for the
// next frame. The function gives up after `limit` ms (the deadline below has
// shown the window by then), so its frame callbacks never go on.
constexpr const char* DRAWN_FUNCTION = R"JS(
await new Promise((done) => {
  const giveUp = performance.now() + limit;
  let changes = 0;
  const watch = new MutationObserver(() => { changes += 1; });
  watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  const frame = () => {
    if (performance.now() > giveUp) {
      watch.disconnect();
      done();
      return;
    }
    if (changes === 0) {
      requestAnimationFrame(frame);
      return;
    }
    const drawn = changes;
    setTimeout(() => {
      if (changes !== drawn) {
        requestAnimationFrame(frame);
        return;
      }
      watch.disconnect();
      done();
    }, 0);
  };
  requestAnimationFrame(frame);
});
return true;
)JS";

// One showing's wait, for the script's answer and the deadline.
struct RevealWait {
    std::weak_ptr<GtkHostWindow> window;
    unsigned showing;
};

void reveal_if_current(const RevealWait& wait) {
    if (auto window = wait.window.lock()) window->reveal(wait.showing);
}

extern "C" {
static void on_drawn(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealWait> wait(static_cast<RevealWait*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    if (error) g_error_free(error);  // a page that cannot answer shows at once
    reveal_if_current(*wait);
}
static gboolean on_deadline(gpointer data) {
    const RevealWait wait = *static_cast<RevealWait*>(data);  // the source frees its copy
    if (auto window = wait.window.lock()) window->deadline_passed(wait.showing);
    return G_SOURCE_REMOVE;
}
static void free_wait(gpointer data) { delete static_cast<RevealWait*>(data); }
static void on_window_painted(gpointer window) { static_cast<GtkHostWindow*>(window)->make_opaque(); }
}

}  // namespace

void GtkHostWindow::keep_view_drawing() {
    GtkWidget* view = GTK_WIDGET(view_);
    if (!view || gtk_widget_get_visible(window_) || gtk_widget_get_mapped(view)) return;
    if (!gtk_widget_get_visible(view) || !gtk_widget_get_child_visible(view)) return;
    gtk_widget_map(view);
}

void GtkHostWindow::show_when_drawn() {
    if (gtk_widget_get_visible(window_)) return;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!committed_ || !view_ || !gdk || !gtk_widget_get_mapped(GTK_WIDGET(view_))) {
        gtk_widget_show(window_);
        return;
    }
    // GTK leaves a toplevel's opacity property alone when it has an alpha
    // channel (it paints the opacity itself), so the property is this code's.
    gdk_window_set_opacity(gdk, 0.0);
    gtk_widget_show(window_);
    awaiting_reveal_ = true;
    const unsigned showing = ++showing_;
    reveal_deadline_ = g_timeout_add_full(G_PRIORITY_DEFAULT, REVEAL_DEADLINE_MS, on_deadline,
                                          new RevealWait{weak_from_this(), showing}, free_wait);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "limit", "u", 2 * REVEAL_DEADLINE_MS);
    webkit_web_view_call_async_javascript_function(view_, DRAWN_FUNCTION, -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, on_drawn,
                                                   new RevealWait{weak_from_this(), showing});
}

void GtkHostWindow::reveal(unsigned showing) {
    if (!awaiting_reveal_ || showing != showing_ || !window_) return;
    cancel_reveal();
    // The page's frame is in the view's backing store, maybe not yet in the
    // window: the window turns opaque after GTK's next paint.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    if (!clock) {
        make_opaque();
        return;
    }
    opaque_after_paint_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(on_window_painted), this);
    gtk_widget_queue_draw(window_);
}

void GtkHostWindow::make_opaque() {
    if (opaque_after_paint_) {
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(window_))
            g_signal_handler_disconnect(clock, opaque_after_paint_);
        opaque_after_paint_ = 0;
    }
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) gdk_window_set_opacity(gdk, 1.0);
}

void GtkHostWindow::deadline_passed(unsigned showing) {
    if (showing == showing_) reveal_deadline_ = 0;  // this source ends by itself
    reveal(showing);
}

void GtkHostWindow::cancel_reveal() {
    awaiting_reveal_ = false;
    if (reveal_deadline_) g_source_remove(reveal_deadline_);
    reveal_deadline_ = 0;
}

void GtkHostWindow::hide_now() {
    if (awaiting_reveal_ || opaque_after_paint_) {
        cancel_reveal();
        make_opaque();
    }
    gtk_widget_hide(window_);
    if (draws_while_hidden()) keep_view_drawing();
}

}  // namespace penwick::host
