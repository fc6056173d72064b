#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include "auth/callback_pages.hpp"
#include "auth/callback_request.hpp"
#include "auth/encoding.hpp"
#include "auth/sign_in_address.hpp"
#include "base/build_config.hpp"

namespace penwick::auth {
namespace {

TEST(CallbackRequest, FirstLineAndQueryRules) {
    struct Case {
        std::string request;
        std::optional<std::string> error = {};  // the failure text, else parsed
        std::optional<std::string> code = {}, state = {}, oauth_error = {}, description = {};
    };
    const Case cases[] = {
        {"", "Invalid callback request"},
        {"\r\n", "Invalid callback request"},
        {"GET\r\n", "Invalid callback request"},
        {"GET /any HTTP/1.1\r\n", "No query parameters in callback"},
        {"GET /any?code=abc&state=S HTTP/1.1\r\nHost: x\r\n\r\n", {}, "abc", "S"},
        // No line feed at all: the whole text is the first line.
        {"GET /?code=1&state=2", {}, "1", "2"},
        // Text after a second "?" is not part of the query.
        {"GET /?code=a?state=S HTTP/1.1\r\n", {}, "a", {}},
        // Tabs and other white space separate words too.
        {"GET\t/?state=S\xC2\xA0HTTP/1.1\n", {}, {}, "S"},
        {"GET /?code=a&state=x&state=S HTTP/1.1\r\n", {}, "a", "S"},
        {"GET /?code=a&state=S%2 HTTP/1.1\r\n", {}, "a", "S%2"},
        {"GET /?code=a&state=%FF HTTP/1.1\r\n", {}, "a", ""},
        {"GET /?code&state=S HTTP/1.1\r\n", {}, {}, "S"},
        {"GET /?code=a=b&Code=z&state=+ HTTP/1.1\r\n", {}, "a=b", "+"},
        {"GET /?error=access_denied&error_description=User%20said%20no HTTP/1.1\r\n",
         {},
         {},
         {},
         "access_denied",
         "User said no"},
        // Invalid UTF-8 in the request line is replaced, not fatal.
        {"GET /?code=\xFF&state=S HTTP/1.1\r\n", {}, "\xEF\xBF\xBD", "S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto got = parse_callback_request(c.request);
        if (c.error) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(got->code, c.code);
        EXPECT_EQ(got->state, c.state);
        EXPECT_EQ(got->error, c.oauth_error);
        EXPECT_EQ(got->error_description, c.description);
    }
}

TEST(CallbackPages, ExactBytes) {
    const std::string fixed_body =
        "<html><body><h2>Login failed</h2><p>You can close this tab.</p><script>window.close()</script></body></html>";
    ASSERT_EQ(fixed_body.size(), 108u);
    EXPECT_EQ(
        login_fixed_error_page(),
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 108\r\nConnection: close\r\n\r\n" +
            fixed_body);

    const std::string body =
        "<html><body><h2>Login failed</h2><p>a &lt;b&gt; &amp; \xE2\x80\x94</p><p>You can close this tab and try "
        "again.</p><script>window.close()</script></body></html>";
    EXPECT_EQ(login_error_page("a <b> & \xE2\x80\x94"),
              "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);

    EXPECT_EQ(login_success_redirect(), std::string("HTTP/1.1 303 See Other\r\nLocation: ") +
                                            build_config::WEBSITE_BASE_URL +
                                            "/authenticated\r\nCache-Control: no-store\r\nContent-Length: 0\r\n"
                                            "Connection: close\r\n\r\n");
}

// The query encoding written out by hand: every byte but the unreserved
// characters of RFC 3986 as %XX, upper-case.
std::string encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

TEST(SignInAddress, ParametersInOrderAndEncoded) {
    EXPECT_EQ(encoded("https://a.b:8/c d"), "https%3A%2F%2Fa.b%3A8%2Fc%20d");  // the helper itself
    PkcePair pkce{"verifier", "CHALLENGE-_x"};
    DeviceInfo device{"d1 d2", "0.4.4+dev", "linux", "x86_64", "pt-BR"};
    const std::string expected =
        std::string(build_config::AUTH_BASE_URL) +
        "/authorize?response_type=code&client_id=" + build_config::OAUTH_CLIENT_ID +
        "&redirect_uri=" + encoded(std::string(build_config::WEBSITE_BASE_URL) + "/auth-forward") +
        "&scope=openid%20profile%20email%20offline_access&state=STATE&code_challenge=CHALLENGE-_x"
        "&code_challenge_method=S256&audience=" +
        encoded(build_config::DEFAULT_API_BASE_URL) +
        "&device_id=d1%20d2&os=linux&arch=x86_64&app_version=0.4.4%2Bdev&locale=pt-BR";
    EXPECT_EQ(sign_in_address(pkce, "STATE", device), expected);
    EXPECT_EQ(login_redirect_uri(), std::string(build_config::WEBSITE_BASE_URL) + "/auth-forward");
}

}  // namespace
}  // namespace penwick::auth
