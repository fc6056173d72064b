// What the web views keep in memory while their windows are hidden.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace penwick::host {

// Sets `context` to keep no caches beyond what its pages use (our pages
// load once from the embedded assets and never navigate), and has the
// process give the C heap's free pages back to the system a moment after
// `toplevel` is hidden or destroyed. Call on the event-loop thread for each
// window built.
void keep_hidden_memory_small(WebKitWebContext* context, GtkWidget* toplevel);

}  // namespace penwick::host
