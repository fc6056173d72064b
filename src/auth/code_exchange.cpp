#include "auth/code_exchange.hpp"

#include "auth/sign_in_address.hpp"
#include "base/build_config.hpp"
#include "base/echo.hpp"
#include "base/json.hpp"

namespace penwick::auth {
namespace {

std::unexpected<ExchangeRefusal> refusal(const char* page_message, std::string answer) {
    return std::unexpected(ExchangeRefusal{page_message, std::move(answer)});
}

}  // namespace

net::Request code_exchange_request(const std::string& code, const std::string& verifier) {
    remember_secret(code);
    remember_secret(verifier);
    const Json body = {
        {"client_id", build_config::OAUTH_CLIENT_ID},
        {"code", code},
        {"code_verifier", verifier},
        {"grant_type", "authorization_code"},
        {"redirect_uri", login_redirect_uri()},
    };
    return net::Request::post_json(std::string(build_config::AUTH_BASE_URL) + "/oauth/token", body);
}

ExchangeOutcome read_code_exchange_answer(const net::HttpClient::Received& received) {
    const net::Response& response = received.response;
    if (!response.is_success())
        return refusal("Token exchange returned an error",
                       "Token exchange error: " + (received.body_error ? std::string() : echo_of(response.body)));
    if (received.body_error)
        return refusal("Failed to parse token response", "Failed to parse token response: " + *received.body_error);
    Json tokens;
    try {
        tokens = Json::parse(response.body);
    } catch (const Json::exception& error) {
        return refusal("Failed to parse token response", "Failed to parse token response: " + json_error_text(error));
    }
    if (!tokens.is_object() || !tokens.contains("access_token") || !tokens["access_token"].is_string())
        return refusal("No access token in response", "No access_token in response");

    TokenPair pair;
    pair.access_token = tokens["access_token"].get<std::string>();
    remember_secret(pair.access_token);
    if (tokens.contains("refresh_token") && tokens["refresh_token"].is_string()) {
        pair.refresh_token = tokens["refresh_token"].get<std::string>();
        remember_secret(*pair.refresh_token);
    }
    return pair;
}

ExchangeOutcome exchange_code(const std::string& code, const std::string& verifier) {
    auto client = net::HttpClient::build(net::ClientKind::IdentityProvider);
    if (!client) return refusal("Token exchange request failed", "Token exchange failed: " + client.error());
    // A body that breaks off after the head is an unreadable answer, not a failed send.
    auto exchanged = client->send_receiving(code_exchange_request(code, verifier));
    if (!exchanged) return refusal("Token exchange request failed", "Token exchange failed: " + exchanged.error());
    return read_code_exchange_answer(*exchanged);
}

}  // namespace penwick::auth
