#include "net/http_client.hpp"

#include <gtest/gtest.h>

namespace penwick::net {
namespace {

TEST(StatusText, CodeSpaceReasonOrUnknown) {
    const std::pair<long, const char*> cases[] = {
        {200, "200 OK"},
        {204, "204 No Content"},
        {301, "301 Moved Permanently"},
        {302, "302 Found"},
        {307, "307 Temporary Redirect"},
        {308, "308 Permanent Redirect"},
        {401, "401 Unauthorized"},
        {404, "404 Not Found"},
        {429, "429 Too Many Requests"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {299, "299 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {999, "999 <unknown status code>"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text) << code;
}

TEST(ClientKinds, RedirectAndTimeLimitRules) {
    EXPECT_FALSE(options_for(ClientKind::Llm).follow_redirects);
    EXPECT_FALSE(options_for(ClientKind::Llm).total_timeout);
    EXPECT_FALSE(options_for(ClientKind::Service).follow_redirects);
    EXPECT_EQ(options_for(ClientKind::Service).total_timeout, std::chrono::milliseconds(10'000));
    EXPECT_TRUE(options_for(ClientKind::Analytics).follow_redirects);
    EXPECT_EQ(options_for(ClientKind::Analytics).total_timeout, std::chrono::milliseconds(5'000));
    EXPECT_TRUE(options_for(ClientKind::IdentityProvider).follow_redirects);
    EXPECT_FALSE(options_for(ClientKind::IdentityProvider).total_timeout);
}

}  // namespace
}  // namespace penwick::net
