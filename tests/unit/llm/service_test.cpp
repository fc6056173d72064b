#include "llm/service.hpp"

#include <gtest/gtest.h>

#include "support/fake_app.hpp"

namespace penwick::llm {
namespace {

net::Response response(long status, std::optional<std::string> location = std::nullopt) {
    net::Response r;
    r.status = status;
    if (location) r.headers.emplace_back("Location", *location);
    return r;
}

TEST(ClassifyApiResponse, StatusAndLocationTable) {
    const std::optional<std::string> none;
    const std::string auth = AUTH_REQUIRED;
    const std::string redirect = UNEXPECTED_REDIRECT;
    struct Case {
        long status;
        std::optional<std::string> location;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {200, none, none},
        {204, none, none},
        {401, none, auth},
        {403, none, auth},
        {302, "https://id.example/oauth2/authorize?x=1", auth},
        {302, "/authorize", auth},
        {302, "https://id.example/u/login?next=/authorize\tx", auth},
        {302, "https://id.example/OAUTH2/", redirect},  // case-sensitive
        {302, "/pricing", redirect},
        {302, none, redirect},
        {302, "https://id.example/authorize/\xC3\xA9", redirect},  // a byte above 0x7E
        {302, std::string("/authorize\x01", 11), redirect},
        {301, "/authorize", none},
        {303, "/oauth2/", none},
        {307, "/authorize", none},
        {308, "/authorize", none},
        {500, none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_api_response(response(c.status, c.location)), c.want)
            << c.status << " " << c.location.value_or("-");
    }
    EXPECT_EQ(redirect, "API returned unexpected redirect (302) \u2014 check api_host configuration");
}

TEST(ClassifyApiResponse, UsesTheFirstLocationValue) {
    auto r = response(302, "/pricing");
    r.headers.emplace_back("location", "/authorize");
    EXPECT_EQ(classify_api_response(r), UNEXPECTED_REDIRECT);
}

struct CountingRenewal {
    int renewals = 0;
    int deletions = 0;
    bool succeed = true;
    TokenRenewal renewal() {
        return {[this](host::App&, auth::AuthState& state) -> Result<void> {
                    ++renewals;
                    if (!succeed) return fail("Token refresh error: refused");
                    state.set_access_token("new-access");
                    return {};
                },
                [this] { ++deletions; }};
    }
};

TEST(RefreshOnAuthRequired, RenewsOnlyForAuthRequiredWithARefreshToken) {
    host::FakeApp app;
    struct Case {
        std::optional<std::string> result;
        bool refresh_token;
        bool renewal_succeeds;
        int renewals;
        bool refresh_token_after;
        int deletions;
    };
    const Case cases[] = {
        {std::nullopt, true, true, 0, true, 0},    {UNEXPECTED_REDIRECT, true, true, 0, true, 0},
        {AUTH_REQUIRED, false, true, 0, false, 0}, {AUTH_REQUIRED, true, true, 1, true, 0},
        {AUTH_REQUIRED, true, false, 1, false, 1},
    };
    for (const auto& c : cases) {
        auth::AuthState state;
        if (c.refresh_token) state.set_refresh_token("rt");
        state.set_access_token("old-access");
        CountingRenewal counting;
        counting.succeed = c.renewal_succeeds;
        EXPECT_EQ(refresh_on_auth_required(c.result, app, state, counting.renewal()), c.result);
        EXPECT_EQ(counting.renewals, c.renewals);
        EXPECT_EQ(counting.deletions, c.deletions);
        EXPECT_EQ(state.get_refresh_token().has_value(), c.refresh_token_after);
        EXPECT_TRUE(state.get_access_token());  // a failed renewal leaves the access token alone
    }
}

}  // namespace
}  // namespace penwick::llm
