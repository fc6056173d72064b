// The benchmarks' baseline: a bare WebKitGTK window showing a page, with
// nothing of Penwick around it (no bridge, no tray, no host of ours): a
// top-level window with an RGBA visual and a transparent web view. Usage:
//   penwick_bare_webview [--default-settings] URL [WIDTH HEIGHT]
// Its web view has the settings the program gives its own (see
// src/host/window_build.cpp and web_memory.cpp): painted without
// accelerated compositing, the document-viewer cache model, clipboard access
// for scripts. --default-settings leaves WebKit's defaults instead (the
// compositor on, the web-browser cache model), the figure any WebKitGTK
// program would give, which the benchmarks print beside as information.
// Like the program's, the page's calls and their answers pass through the
// native side (a script message each way), and so do streamed tokens.
// The page opens its card with the same actions as the panel (see the
// stand-in below), so each benchmark row compares like with like.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The page expects its host's message port. This stand-in answers every call
// as the panel's host would for a signed-in user: the event subscriptions
// succeed, the actions are the development service's list (the one the panel
// shows in the benchmarks), every other command answers null. Its answers
// travel as the program's do: posted to the native side as text, which hands
// each back to the page as a script (on_message below). Once the page listens
// for "shortcut-triggered" it is told the hotkey was pressed without a capture
// (so it opens its card, as the panel does for the tray's open item), and its
// text field gets the focus so a caret blinks. An action run starts the
// native side's stream of tokens (on_stream_message); cancelling stops it.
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
      case 'stream_llm_action':
        window.webkit.messageHandlers.stream.postMessage(String(call.args.requestId));
        return null;
      case 'cancel_llm_stream':
        window.webkit.messageHandlers.stream.postMessage('');
        return null;
      default: return null;
    }
  },
  send(message) { window.webkit.messageHandlers.host.postMessage(JSON.stringify(message)); },
  post(call) {
    this.send({ kind: 'answer', id: call.id, ok: true, value: this.answer(call) });
    if (call.cmd === 'plugin:event|listen' && call.args.event === 'shortcut-triggered' && !this.opened) {
      this.opened = true;
      this.send({ kind: 'event', event: 'shortcut-triggered', payload: { error: 'unable-to-select-text' } });
      setTimeout(() => this.focus(50), 0);
    }
  },
  focus(tries) {
    const field = document.querySelector('textarea');
    if (field) field.focus();
    else if (tries > 0) setTimeout(() => this.focus(tries - 1), 100);
  }
};
)JS";

// Hands a message of the stand-in back to the page, as the program's host
// hands its answers and events: one script each.
void deliver_message(WebKitWebView* view, const std::string& message) {
    const std::string script = "window.__PENWICK__ && window.__PENWICK__.deliver(" + message + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

std::string message_text(WebKitJavascriptResult* result) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
    deliver_message(WEBKIT_WEB_VIEW(view), message_text(result));
}

// The run the page started: one token every 20 ms (50/s), as the streaming
// benchmarks have the development service send, each handed to the page the
// way the program's host hands an event: one script per token, evaluated in
// the page. Each token is "<ns> word ", a CLOCK_MONOTONIC stamp and a word,
// so the per-token timer (token_delay_preload.cpp) times these too.
constexpr guint TOKEN_INTERVAL_MS = 20;
constexpr int TOKENS_PER_RUN = 3000;

struct Stream {
    WebKitWebView* view = nullptr;
    std::string request_id;
    int sent = 0;
    guint timer = 0;
};

void deliver_chunk(WebKitWebView* view, const std::string& payload) {
    deliver_message(view, "{\"kind\":\"event\",\"event\":\"llm-chunk\",\"payload\":" + payload + "}");
}

gboolean send_token(gpointer data) {
    auto* stream = static_cast<Stream*>(data);
    if (stream->sent == TOKENS_PER_RUN) {
        deliver_chunk(stream->view, "{\"cancelled\":false,\"done\":true,\"request_id\":\"" + stream->request_id + "\"}");
        stream->timer = 0;
        return G_SOURCE_REMOVE;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long stamp = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    deliver_chunk(stream->view, "{\"done\":false,\"request_id\":\"" + stream->request_id + "\",\"token\":\"" +
                              std::to_string(stamp) + " word \"}");
    ++stream->sent;
    return G_SOURCE_CONTINUE;
}

// The stand-in's message: a run's request id starts it, "" cancels.
void on_stream_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* stream = static_cast<Stream*>(data);
    const std::string request_id = message_text(result);
    if (stream->timer) {
        g_source_remove(stream->timer);
        stream->timer = 0;
        deliver_chunk(stream->view, "{\"cancelled\":true,\"done\":true,\"request_id\":\"" + stream->request_id + "\"}");
    }
    if (request_id.empty()) return;
    stream->request_id = request_id;
    stream->sent = 0;
    stream->timer = g_timeout_add(TOKEN_INTERVAL_MS, send_token, stream);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const bool program_settings = !(argc > 1 && std::strcmp(argv[1], "--default-settings") == 0);
    if (!program_settings) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--default-settings] URL [WIDTH HEIGHT]\n", argv[0]);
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
    static Stream stream;
    stream.view = WEBKIT_WEB_VIEW(view);
    g_signal_connect(content, "script-message-received::host", G_CALLBACK(on_message), view);
    webkit_user_content_manager_register_script_message_handler(content, "host");
    g_signal_connect(content, "script-message-received::stream", G_CALLBACK(on_stream_message), &stream);
    webkit_user_content_manager_register_script_message_handler(content, "stream");
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    if (program_settings) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        webkit_web_context_set_cache_model(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)),
                                           WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    }
    // The built page is a set of files; its module script needs file access.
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
