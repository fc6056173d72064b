// Analytics events and feature flags against the development service.
#include <strings.h>

#include "llm/analytics.hpp"
#include "llm/commands.hpp"
#include "llm/flags.hpp"
#include "service_fixture.hpp"
#include "settings/settings.hpp"
#include "support/tcp_table.hpp"

namespace penwick::llm {
namespace {

using namespace std::chrono_literals;
using testing::ServiceTest;

class AnalyticsTest : public ServiceTest {
protected:
    nlohmann::json posted() { return dev.requests("/v1/analytics/track"); }
};

TEST_F(AnalyticsTest, PostsTheEventWithItsData) {
    const std::string os = CLIENT_OS;
    const std::pair<std::optional<Json>, std::string> cases[] = {
        {Json(nullptr), R"({"data":{},"event":"e"})"},
        {std::nullopt, R"({"data":{},"event":"e"})"},
        {Json::parse(R"({"report_os":true,"z":{"b":1,"a":2},"action":"fix"})"),
         R"({"data":{"action":"fix","client_os":")" + os + R"(","z":{"a":2,"b":1}},"event":"e"})"},
        {Json::parse(R"({"report_os":false,"n":1})"), R"({"data":{"n":1},"event":"e"})"},
        {Json::parse(R"([3,"x"])"), R"({"data":[3,"x"],"event":"e"})"},
        {Json("text"), R"({"data":"text","event":"e"})"},
    };
    for (const auto& [data, body] : cases) {
        dev.reset();
        send_analytics_event("e", data, std::nullopt, testing::api_host());
        auto seen = posted();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0]["method"], "POST");
        EXPECT_EQ(seen[0]["body"], body);
        EXPECT_FALSE(has_header(seen[0], "Authorization"));
        EXPECT_EQ(seen[0]["headers"]["Content-Type"], "application/json");
    }
}

TEST_F(AnalyticsTest, OutcomesAreIgnoredAndBoundedByTheTimeLimit) {
    send_analytics_event("e", std::nullopt, std::string("tok"), testing::api_host());
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(authorization(posted()[0]), "Bearer tok");

    dev.behave({{"route", "/v1/analytics/track"}, {"status", 500}, {"times", 1}});
    send_analytics_event("e", std::nullopt, std::nullopt, testing::api_host());
    EXPECT_EQ(posted().size(), 2u) << "a 500 is not retried";

    dev.behave({{"route", "/v1/analytics/track"},
                {"status", 307},
                {"headers", {{"Location", "/v1/analytics/moved"}}},
                {"times", 1}});
    send_analytics_event("e", std::nullopt, std::nullopt, testing::api_host());
    EXPECT_EQ(dev.requests("/v1/analytics/moved").size(), 1u) << "the redirect is followed";

    // The service takes the request and closes the connection unanswered:
    // the failed send returns, nothing thrown, and is not sent again.
    dev.behave({{"route", "/v1/analytics/track"}, {"drop", true}, {"times", 1}});
    const auto before_drop = posted().size();
    send_analytics_event("e", std::nullopt, std::nullopt, testing::api_host());
    EXPECT_EQ(posted().size(), before_drop + 1) << "a failed send is not retried";

    // The analytics client's own limit is 5 s and it follows redirects; the
    // test shortens the limit to keep the wait short.
    EXPECT_EQ(net::options_for(net::ClientKind::Analytics).total_timeout, 5'000ms);
    EXPECT_TRUE(net::options_for(net::ClientKind::Analytics).follow_redirects);
    dev.behave({{"route", "/v1/analytics/track"}, {"delay_ms", 2'000}, {"times", 1}});
    const auto start = std::chrono::steady_clock::now();
    send_analytics_event("e", std::nullopt, std::nullopt, testing::api_host(), 400ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 350ms);
    EXPECT_LT(took, 1'500ms);
}

TEST_F(AnalyticsTest, TheCommandAnswersAtOnceAndPostsInTheBackground) {
    const auto folder = std::filesystem::temp_directory_path() / ("penwick-llm-an-" + std::to_string(::getpid()));
    platform::JsonStoreFolder stores(folder);
    auto settings = settings::default_settings();
    settings.api_host = testing::api_host();
    ASSERT_TRUE(settings::save_settings(stores, settings));
    auth.set_access_token("page-token");
    dev.behave({{"route", "/v1/analytics/track"}, {"delay_ms", 1500}, {"times", 1}});

    const auto start = std::chrono::steady_clock::now();
    auto answer = track_analytics_event(auth, stores, "panel_opened", Json::parse(R"({"report_os":true})"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
    for (int i = 0; i < 300 && posted().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted()[0]["body"],
              R"({"data":{"client_os":")" + std::string(CLIENT_OS) + R"("},"event":"panel_opened"})");
    EXPECT_EQ(authorization(posted()[0]), "Bearer page-token");
    // The background post ends (its connection closes) before the service is reset.
    EXPECT_TRUE(penwick::testing::eventually([] {
        return penwick::testing::open_connections(static_cast<std::uint16_t>(testing::https_port()), true) == 0;
    }));
    std::filesystem::remove_all(folder);
}

class FlagsTest : public ServiceTest {
protected:
    Result<Json> fetch() { return fetch_feature_flags(app, auth, testing::api_host(), counting.renewal()); }
};

TEST_F(FlagsTest, AnswersTheServicesObject) {
    sign_in();
    auto flags = fetch();
    ASSERT_TRUE(flags) << flags.error();
    EXPECT_TRUE(flags->is_object());
    EXPECT_TRUE(flags->contains("action_reorder"));
    auto seen = dev.requests("/v1/flags");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(authorization(seen[0]), "Bearer " + *auth.get_access_token());
}

TEST_F(FlagsTest, RefusalRenewsOnceAndDoesNotRepeat) {
    sign_in();
    dev.behave({{"route", "/v1/flags"}, {"status", 401}, {"times", 1}});
    auto flags = fetch();
    ASSERT_FALSE(flags);
    EXPECT_EQ(flags.error(), AUTH_REQUIRED);
    EXPECT_EQ(counting.renewals, 1);
    EXPECT_EQ(dev.requests("/v1/flags").size(), 1u);
    EXPECT_EQ(dev.requests("/idp/oauth/token").size(), 1u);
}

TEST_F(FlagsTest, FailureTexts) {
    struct Case {
        nlohmann::json rule;
        std::string error;  // exact, or a prefix ending in ": "
    };
    const Case cases[] = {
        {{{"status", 200}, {"body", "[]"}}, "Failed to parse feature flags response: "},
        {{{"status", 200}, {"body", "{} trailing"}}, "Failed to parse feature flags response: "},
        {{{"status", 302}, {"headers", {{"Location", "/pricing"}}}}, UNEXPECTED_REDIRECT},
        {{{"status", 302}, {"headers", {{"Location", "/oauth2/x"}}}}, AUTH_REQUIRED},
        {{{"status", 404}}, "API returned status 404 Not Found"},
        {{{"drop", true}}, "Failed to fetch feature flags: "},
    };
    sign_in();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.dump());
        auto rule = c.rule;
        rule["route"] = "/v1/flags";
        rule["times"] = 1;
        dev.behave(rule);
        auto flags = fetch();
        ASSERT_FALSE(flags);
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(flags.error().starts_with(c.error)) << flags.error();
            EXPECT_GT(flags.error().size(), c.error.size());
        } else {
            EXPECT_EQ(flags.error(), c.error);
        }
    }
    dev.behave({{"route", "/v1/flags"}, {"status", 200}, {"body", " {} "}, {"times", 1}});
    auto empty = fetch();
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->dump(), "{}");
}

}  // namespace
}  // namespace penwick::llm
