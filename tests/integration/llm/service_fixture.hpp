#pragma once
// The development service as the service clients see it. The ports follow
// PENWICK_DEV_HTTPS_PORT / PENWICK_DEV_HTTP_PORT (default 8443 / 8080).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "auth/auth_state.hpp"
#include "llm/service.hpp"
#include "net/http_client.hpp"
#include "support/dev_service.hpp"
#include "support/fake_app.hpp"

namespace penwick::llm::testing {

inline int env_port(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}
inline int https_port() { return env_port("PENWICK_DEV_HTTPS_PORT", 8443); }
inline int http_port() { return env_port("PENWICK_DEV_HTTP_PORT", 8080); }
inline std::string api_host() { return "https://127.0.0.1:" + std::to_string(https_port()); }

// A renewal against the service's identity provider that counts its calls.
struct ServiceRenewal {
    int renewals = 0;
    int deletions = 0;

    TokenRenewal renewal() {
        return {[this](host::App&, auth::AuthState& state) -> Result<void> {
                    ++renewals;
                    auto refresh = state.get_refresh_token();
                    if (!refresh) return fail("No refresh token available");
                    net::HttpClient client(net::ClientKind::IdentityProvider);
                    auto response = client.send(net::Request::post_json(api_host() + "/idp/oauth/token",
                                                                        Json{{"client_id", "penwick-dev-client"},
                                                                             {"grant_type", "refresh_token"},
                                                                             {"refresh_token", *refresh}}));
                    if (!response) return fail("Token refresh failed: " + response.error());
                    if (!response->is_success()) return fail("Token refresh error: " + response->body);
                    auto body = Json::parse(response->body);
                    state.set_access_token(body.at("access_token").get<std::string>());
                    if (body.contains("refresh_token"))
                        state.set_refresh_token(body["refresh_token"].get<std::string>());
                    return {};
                },
                [this] { ++deletions; }};
    }
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.healthy()) << "the development service is not running on 127.0.0.1:" << http_port();
        dev.reset();
        script({{"clear", true}});
        auth.signal_startup_ready();
    }

    // Signs in as the service would have it: both tokens in AuthState.
    void sign_in(bool with_access = true) {
        auto tokens = dev.issue_tokens();
        if (with_access) auth.set_access_token(tokens["access_token"].get<std::string>());
        auth.set_refresh_token(tokens["refresh_token"].get<std::string>());
    }

    void script(const nlohmann::json& body) {
        httplib::Client control("127.0.0.1", http_port());
        auto res = control.Post("/__dev/run-script", body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no answer"));
    }

    // The Authorization header a recorded request carried, or "" for none.
    static std::string authorization(const nlohmann::json& request) {
        for (const auto& [name, value] : request["headers"].items()) {
            if (strcasecmp(name.c_str(), "Authorization") == 0) {
                return value.is_array() ? value[0].get<std::string>() : value.get<std::string>();
            }
        }
        return "";
    }
    static bool has_header(const nlohmann::json& request, const char* wanted) {
        for (const auto& [name, value] : request["headers"].items()) {
            if (strcasecmp(name.c_str(), wanted) == 0) return true;
        }
        return false;
    }

    penwick::testing::DevService dev{http_port()};
    host::FakeApp app;
    auth::AuthState auth;
    ServiceRenewal counting;
};

}  // namespace penwick::llm::testing
