#include "auth/token_refresh.hpp"

#include "auth/device_info.hpp"
#include "auth/diagnostics.hpp"
#include "auth/token_store.hpp"
#include "base/build_config.hpp"
#include "base/echo.hpp"
#include "base/json.hpp"
#include "net/http_client.hpp"

namespace penwick::auth {

Result<TokenPair> request_token_refresh(const std::string& refresh_token) {
    remember_secret(refresh_token);
    const DeviceInfo device = collect_device_info();
    const Json body = {
        {"app_version", device.app_version},
        {"arch", device.arch},
        {"client_id", build_config::OAUTH_CLIENT_ID},
        {"device_id", device.device_id},
        {"grant_type", "refresh_token"},
        {"locale", device.locale},
        {"os", device.os},
        {"refresh_token", refresh_token},
    };
    auto client = net::HttpClient::build(net::ClientKind::IdentityProvider);
    if (!client) return fail("Token refresh failed: " + client.error());
    // A body that breaks off after the head is an unreadable answer, not a failed send.
    auto received = client->send_receiving(
        net::Request::post_json(std::string(build_config::AUTH_BASE_URL) + "/oauth/token", body));
    if (!received) return fail("Token refresh failed: " + received.error());
    const net::Response& response = received->response;
    if (!response.is_success())
        return fail("Token refresh error: " + (received->body_error ? std::string() : echo_of(response.body)));
    if (received->body_error) return fail("Failed to parse refresh response: " + *received->body_error);
    Json answer;
    try {
        answer = Json::parse(response.body);
    } catch (const Json::exception& error) {
        return fail("Failed to parse refresh response: " + json_error_text(error));
    }
    if (!answer.is_object() || !answer.contains("access_token") || !answer["access_token"].is_string())
        return fail("No access_token in refresh response");
    TokenPair pair;
    pair.access_token = answer["access_token"].get<std::string>();
    remember_secret(pair.access_token);
    if (answer.contains("refresh_token") && answer["refresh_token"].is_string()) {
        pair.refresh_token = answer["refresh_token"].get<std::string>();
        remember_secret(*pair.refresh_token);
    }
    return pair;
}

Result<void> refresh_and_store_tokens(host::App& app, AuthState& auth) {
    auto refresh = auth.get_refresh_token();
    if (!refresh) return fail("No refresh token available");
    auto tokens = request_token_refresh(*refresh);
    if (!tokens) return std::unexpected(tokens.error());
    auto entry = open_refresh_token_entry();
    if (!entry) return fail("keyring error: " + entry.error().message());
    store_tokens(auth, *tokens, **entry);
    if (auto emitted = app.emit_all("auth-token-refreshed", nullptr); !emitted)
        return fail("Failed to emit auth-token-refreshed: " + emitted.error());
    (void)app.emit_all("auth-changed", nullptr);
    return {};
}

void startup_silent_refresh(host::App& app, AuthState& auth) {
    if (auth.get_access_token()) {
        auth.signal_startup_ready();
        return;
    }
    auto stored = load_refresh_token();
    if (!stored) {
        print_line("[startup] no refresh token in keyring, starting unauthenticated");
        auth.signal_startup_ready();
        return;
    }
    print_line("[startup] found refresh token in keyring, attempting silent refresh");
    auth.set_refresh_token(std::move(*stored));
    auth.signal_startup_ready();
    if (auto renewed = refresh_and_store_tokens(app, auth); renewed) {
        print_line("[startup] silent refresh succeeded");
    } else {
        print_line("[startup] silent refresh failed: " + renewed.error());
        auth.clear_refresh_token();
        delete_stored_refresh_token();
    }
}

}  // namespace penwick::auth
