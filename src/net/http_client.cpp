// libcurl behind the HTTP client: one easy handle per request, so a request
// blocks only the thread that sends it and nothing is shared between requests
// but the process-wide initialisation.
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "base/ascii.hpp"
#include "base/build_config.hpp"
#include "platform/sockets.hpp"

namespace penwick::net {
namespace {

std::string_view trim_http_space(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// curl_global_init is not thread-safe and must run once before any handle.
CURLcode global_init() {
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What the callbacks of one transfer share.
struct Transfer {
    CURL* handle = nullptr;
    bool follow_redirects = false;
    std::size_t max_body_bytes = 0;
    bool too_large = false;
    Response response;
    bool head_done = false;
    bool cancelled = false;
    const HeadHandler* on_head = nullptr;    // null: collect the body
    const PieceHandler* on_piece = nullptr;  // null: collect the body

    // Hands the head over once; false when the handler asked to stop.
    bool deliver_head() {
        if (head_done) return true;
        head_done = true;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        if (on_head && *on_head && !(*on_head)(response)) {
            cancelled = true;
            return false;
        }
        return true;
    }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new response begins (an interim answer or a followed redirect came before).
        t.response.headers.clear();
        return length;
    }
    if (trim_http_space(line).empty()) {
        // End of one header block: decide whether it is the final response's.
        long status = 0;
        curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) return length;
        if (t.follow_redirects && status >= 300 && status < 400 && status != 304 && t.response.header("location")) {
            return length;  // curl follows it; the next block is the one that counts
        }
        if (!t.deliver_head()) return 0;
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    t.response.headers.emplace_back(std::string(trim_http_space(line.substr(0, colon))),
                                    std::string(trim_http_space(line.substr(colon + 1))));
    return length;
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t.deliver_head()) return 0;
    if (t.on_piece) {
        if (!(*t.on_piece)(std::string_view(data, length))) {
            t.cancelled = true;
            return 0;
        }
    } else {
        if (length > t.max_body_bytes - std::min(t.max_body_bytes, t.response.body.size())) {
            t.too_large = true;
            return 0;
        }
        t.response.body.append(data, length);
    }
    return length;
}

// Every socket kept from the programs we start from its creation, so no
// program started later (the browser, the crash box) holds a connection of ours.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    auto socket = platform::open_socket(address->family, address->socktype, address->protocol);
    return socket ? *socket : CURL_SOCKET_BAD;
}

bool is_https(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() >= scheme.size() && ascii_iequals(url.substr(0, scheme.size()), scheme);
}

std::string error_text(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail && *detail) {
        std::string_view d = trim_http_space(detail);
        if (!d.empty() && d != text) {
            text += ": ";
            text += d;
        }
    }
    return text;
}

// Rejects an address that is not an absolute http(s) URL before anything is sent.
Result<void> check_url(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return fail("builder error: out of memory");
    const CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    std::string scheme;
    if (rc == CURLUE_OK) {
        char* s = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &s, 0) == CURLUE_OK && s) {
            scheme = s;
            curl_free(s);
        }
    }
    curl_url_cleanup(u);
    if (rc != CURLUE_OK) return fail(std::string("builder error: invalid URL: ") + curl_url_strerror(rc));
    if (scheme != "http" && scheme != "https") return fail("builder error: URL scheme is not allowed");
    return {};
}

}  // namespace

ClientOptions options_for(ClientKind kind) {
    switch (kind) {
        case ClientKind::Llm:
            return {.follow_redirects = false, .total_timeout = std::nullopt};
        case ClientKind::Service:
            return {.follow_redirects = false, .total_timeout = SERVICE_TIME_LIMIT};
        case ClientKind::Analytics:
            return {.follow_redirects = true, .total_timeout = ANALYTICS_TIME_LIMIT};
        case ClientKind::IdentityProvider:
            return {.follow_redirects = true, .total_timeout = std::nullopt};
    }
    return {};
}

Request Request::post_json(std::string url, const Json& body) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    r.headers.emplace_back("Content-Type", "application/json");
    return r;
}

Request Request::get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request& Request::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Request& Request::bearer(const std::optional<std::string>& access_token) {
    if (access_token) headers.emplace_back("Authorization", "Bearer " + *access_token);
    return *this;
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (ascii_iequals(n, name)) return v;
    }
    return std::nullopt;
}

struct HttpClient::Impl {
    ClientOptions options;

    Result<void> perform(const Request& request, Transfer& t) const {
        if (const CURLcode init = global_init(); init != CURLE_OK) {
            return fail(std::string("HTTP client could not start: ") + curl_easy_strerror(init));
        }
        if (auto ok = check_url(request.url); !ok) return ok;

        Easy easy(curl_easy_init());
        if (!easy) return fail("HTTP client could not start: curl_easy_init failed");
        CURL* h = easy.get();
        t.handle = h;
        t.follow_redirects = options.follow_redirects;
        char errbuf[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // required when many threads send at once
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        const char* protocols = options.https_only ? "https" : "http,https";
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
        // A call made over https stays on https: a redirect to http would
        // send its body (a refresh token, a code) in the clear.
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, is_https(request.url) ? "https" : protocols);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
        t.max_body_bytes = options.max_body_bytes;
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
        if (options.follow_redirects) curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        if (options.total_timeout) {
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count()));
        }
        if (const std::string_view ca = build_config::CA_BUNDLE; !ca.empty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, build_config::CA_BUNDLE);
        }
        curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);

        Slist headers;
        auto add = [&](const std::string& line) {
            curl_slist* next = curl_slist_append(headers.get(), line.c_str());
            if (next) {
                headers.release();
                headers.reset(next);
            }
        };
        for (const auto& [name, value] : request.headers) add(name + ": " + value);
        // No user-agent, and no "Expect: 100-continue" round trip before a body.
        add("User-Agent:");
        add("Expect:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

        if (request.method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "POST") {
            // A plain POST, not a custom method string: a followed 301, 302 or
            // 303 then goes on as a GET without the body, as browsers do,
            // rather than as a "POST" whose body never comes.
            curl_easy_setopt(h, CURLOPT_POST, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (request.body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        } else if (request.method == "POST") {
            // An empty body, never one read from standard input.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        }

        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header_line);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body_piece);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

        const CURLcode rc = curl_easy_perform(h);
        if (t.cancelled) return {};
        if (t.too_large)
            return fail("the response body is larger than " + std::to_string(options.max_body_bytes) + " bytes");
        if (rc != CURLE_OK) return fail(error_text(rc, errbuf));
        // A response without a body (or one whose head a handler never saw,
        // such as the last of too many redirects) still hands its head over.
        if (!t.deliver_head()) return {};
        return {};
    }
};

HttpClient::HttpClient(ClientOptions options) : impl_(std::make_unique<Impl>(Impl{options})) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Result<HttpClient> HttpClient::build(ClientKind kind) { return build(options_for(kind)); }

Result<HttpClient> HttpClient::build(ClientOptions options) {
    if (const CURLcode init = global_init(); init != CURLE_OK) return fail(curl_easy_strerror(init));
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !(info->features & CURL_VERSION_SSL)) return fail("the HTTP library has no TLS support");
    if (const std::string_view ca = build_config::CA_BUNDLE; !ca.empty()) {
        if (std::FILE* f = std::fopen(build_config::CA_BUNDLE, "rbe")) {
            std::fclose(f);
        } else {
            return fail(std::string("cannot read the CA bundle ") + build_config::CA_BUNDLE);
        }
    }
    return HttpClient(std::move(options));
}

const ClientOptions& HttpClient::options() const { return impl_->options; }

Result<Response> HttpClient::send(const Request& request) const {
    Transfer t;
    if (auto ok = impl_->perform(request, t); !ok) return std::unexpected(std::move(ok.error()));
    return std::move(t.response);
}

Result<HttpClient::Received> HttpClient::send_receiving(const Request& request) const {
    Transfer t;
    if (auto ok = impl_->perform(request, t); !ok) {
        if (!t.head_done) return std::unexpected(std::move(ok.error()));
        return Received{std::move(t.response), std::move(ok.error())};
    }
    return Received{std::move(t.response), std::nullopt};
}

Result<HttpClient::Streamed> HttpClient::send_streaming(const Request& request, const HeadHandler& on_head,
                                                        const PieceHandler& on_piece) const {
    Transfer t;
    t.on_head = &on_head;
    t.on_piece = &on_piece;
    if (auto ok = impl_->perform(request, t); !ok) return std::unexpected(std::move(ok.error()));
    return Streamed{std::move(t.response), t.cancelled};
}

}  // namespace penwick::net
