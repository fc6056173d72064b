#include "host/web_memory.hpp"

#include <malloc.h>

namespace penwick::host {
namespace {

// Long enough for the work of hiding (the page's blur handling, GTK's unmap)
// to have freed what it frees.
constexpr guint TRIM_DELAY_MS = 1000;
guint pending_trim = 0;  // touched on the event-loop thread only

extern "C" {
static gboolean trim_heap(gpointer) {
    pending_trim = 0;
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}
}

void trim_heap_soon() {
    if (pending_trim == 0) pending_trim = g_timeout_add(TRIM_DELAY_MS, trim_heap, nullptr);
}

extern "C" {
static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer) {
    trim_heap_soon();
    return FALSE;
}
static void trim_after_destroy(GtkWidget*, gpointer) { trim_heap_soon(); }
}

}  // namespace

void keep_hidden_memory_small(WebKitWebContext* context, GtkWidget* toplevel) {
    // WebKit's default (the web-browser model) keeps decoded resources of
    // pages no longer shown and a back/forward page cache: of no use to a
    // page that never navigates.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // A showing leaves free pages in the main process's C heap, which glibc
    // keeps unless asked. (The web processes manage their own heaps.)
    g_signal_connect(toplevel, "unmap-event", G_CALLBACK(on_unmap), nullptr);
    // So does a closed window, whose web view goes with it: the settings
    // window's leaves about 10 MB. A window destroyed while mapped gets no
    // unmap event.
    g_signal_connect(toplevel, "destroy", G_CALLBACK(trim_after_destroy), nullptr);
}

}  // namespace penwick::host
