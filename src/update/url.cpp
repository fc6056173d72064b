#include "update/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace penwick::update {
namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

Result<std::string> part_of(CURLU* handle, CURLUPart part) {
    char* raw = nullptr;
    if (auto code = curl_url_get(handle, part, &raw, 0); code != CURLUE_OK) return fail(curl_url_strerror(code));
    std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(raw);
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) return fail("out of memory");
    std::string owned(text);  // curl needs a terminated string
    if (owned.find('\0') != std::string::npos) return fail("the URL contains a NUL byte");
    if (auto code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
        code != CURLUE_OK)
        return fail(curl_url_strerror(code));
    auto scheme = part_of(handle.get(), CURLUPART_SCHEME);
    if (!scheme) return std::unexpected(scheme.error());
    auto host = part_of(handle.get(), CURLUPART_HOST);
    if (!host) return std::unexpected(host.error());
    return Url{std::move(owned), std::move(*scheme), std::move(*host)};
}

}  // namespace penwick::update
