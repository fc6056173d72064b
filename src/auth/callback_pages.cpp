#include "auth/callback_pages.hpp"

#include "auth/encoding.hpp"
#include "base/build_config.hpp"

namespace penwick::auth {
namespace {

std::string page_with_body(const std::string& body) {
    return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

std::string login_error_page(std::string_view message) {
    return page_with_body(
        "<html><body><h2>Login failed</h2><p>" + html_escape(message) +
        "</p><p>You can close this tab and try again.</p><script>window.close()</script></body></html>");
}

std::string login_fixed_error_page() {
    return page_with_body(
        "<html><body><h2>Login failed</h2><p>You can close this tab.</p><script>window.close()</script></body></html>");
}

std::string login_success_redirect() {
    return std::string("HTTP/1.1 303 See Other\r\nLocation: ") + build_config::WEBSITE_BASE_URL +
           "/authenticated\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace penwick::auth
