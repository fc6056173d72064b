#include "host/gtk_app_window_signals.hpp"

#include <string>
#include <string_view>

#include "host/gtk_app.hpp"

namespace penwick::host {
namespace {

extern "C" {
static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkAppWindow*>(data)->on_focus(true);
    return FALSE;
}
static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkAppWindow*>(data)->on_focus(false);
    return FALSE;
}
static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* window = static_cast<GtkAppWindow*>(data);
    window->on_close_requested();
    if (!window->kept_on_close()) return FALSE;  // closing destroys the window
    gtk_widget_hide(widget);
    return TRUE;
}
static void on_destroy(GtkWidget*, gpointer data) { static_cast<GtkAppWindow*>(data)->on_destroyed(); }
static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkAppWindow*>(data)->on_mapped();
    return FALSE;
}
static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkAppWindow*>(data)->on_load_committed();
}
static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    auto* window = static_cast<GtkAppWindow*>(data);
    if (!value || !jsc_value_is_string(value)) {
        // Still answered when it shows an id.
        gchar* json = value && jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : nullptr;
        window->on_posted_value(json ? json : "");
        g_free(json);
        return;
    }
    gchar* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    window->on_message(message);
}
// The page comes from the embedded assets only: navigations anywhere else
// (a link to a website, a script assigning location) are refused.
static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && std::string_view(uri).starts_with(PAGE_BASE))
        return FALSE;
    log_warning(std::string("refused to load ") + (uri ? uri : "(no address)") + " in a window");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}
static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* window = static_cast<GtkAppWindow*>(data);
    log_warning("the page of window '" + window->label() + "' ended (" +
                (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") + ")");
}
}

}  // namespace

void connect_script_messages(GtkAppWindow* window, WebKitUserContentManager* content) {
    g_signal_connect(content, "script-message-received::penwick", G_CALLBACK(on_script_message), window);
}

void connect_focus_signals(GtkAppWindow* window, GtkWidget* widget) {
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), window);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), window);
}

void connect_window_signals(GtkAppWindow* window, GtkWidget* widget, WebKitWebView* view) {
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), window);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), window);
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map_event), window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window);
}

}  // namespace penwick::host
