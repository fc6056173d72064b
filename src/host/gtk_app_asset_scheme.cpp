// The "penwick" URI scheme of the web context: every page and asset a window
// loads comes from the embedded table (asset_protocol.hpp decides what a path
// answers); this hands the answer to WebKit.
#include <gtk/gtk.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdint>

#include "host/asset_protocol.hpp"
#include "host/gtk_app.hpp"

namespace penwick::host {
namespace {

// A page asks for its files once, when it loads; their compressed bytes are
// read-only pages of the executable that would stay resident for the rest of
// the run (the page's bundles and fonts: megabytes). The whole pages within
// `bytes` are handed back to the kernel, which reads them from the file again
// should another load ask for them. MADV_PAGEOUT never changes what memory
// holds, whatever it is (a kernel before 5.4 refuses it, and nothing happens).
void release_pages(std::span<const std::uint8_t> bytes) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_PAGEOUT);
}

}  // namespace

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* host = static_cast<GtkApp*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto* answer = new AssetResponse(serve_asset(host->config_.context.assets, path ? path : "/"));
    release_pages(answer->source);
    GBytes* bytes = g_bytes_new_with_free_func(
        answer->body.data(), answer->body.size(), [](gpointer p) { delete static_cast<AssetResponse*>(p); }, answer);
    const int status = answer->status;
    const std::string content_type = answer->content_type;
    const auto size = static_cast<gint64>(answer->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                          status == 200   ? "OK"
                                          : status == 404 ? "Not Found"
                                                          : "Internal Server Error");
    if (!content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
        // Also as a header: without it a fetch of a font sees no content type.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    if (status == 500) log_warning(std::string("the embedded asset ") + (path ? path : "/") + " does not decompress");
}

}  // namespace penwick::host
