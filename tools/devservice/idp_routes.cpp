// A small OAuth 2.0 identity provider: authorization codes with PKCE (S256),
// the token endpoint for the authorization_code and refresh_token grants, and
// user information for the access tokens it issued.
#include <sodium.h>

#include "routes.hpp"

namespace devservice {

namespace {
constexpr const char* DEFAULT_EMAIL = "dev@penwick.test";


void oauth_error(httplib::Response& res, int status, const std::string& error, const std::string& description) {
    answer_json(res, {{"error", error}, {"error_description", description}}, status);
}

std::string percent_encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string s256(const std::string& verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

std::string string_member(const Json& body, const char* key) {
    if (body.contains(key) && body[key].is_string()) return body[key].get<std::string>();
    return {};
}
}  // namespace

void register_idp_routes(httplib::Server& server, DevState& state) {
    state.get(server, "/idp/authorize", [&state](const httplib::Request& req, httplib::Response& res) {
        auto param = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : std::string(); };
        auto redirect_uri = param("redirect_uri");
        if (param("response_type") != "code")
            return oauth_error(res, 400, "unsupported_response_type", "response_type must be code");
        if (param("client_id").empty()) return oauth_error(res, 400, "invalid_request", "client_id is missing");
        if (redirect_uri.empty()) return oauth_error(res, 400, "invalid_request", "redirect_uri is missing");
        if (param("code_challenge").empty() || param("code_challenge_method") != "S256")
            return oauth_error(res, 400, "invalid_request", "a code_challenge with method S256 is required");
        bool offline = param("scope").find("offline_access") != std::string::npos;
        auto code = state.issue_code(
            {param("client_id"), redirect_uri, param("code_challenge"), offline ? "S256+offline" : "S256"});
        auto location = redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&") +
                        "code=" + percent_encode(code) + "&state=" + percent_encode(param("state"));
        res.status = 302;
        res.set_header("Location", location);
    });

    state.post(server, "/idp/oauth/token", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = Json::parse(req.body, nullptr, false);
        if (!body.is_object()) return oauth_error(res, 400, "invalid_request", "the body must be a JSON object");
        auto grant = string_member(body, "grant_type");
        if (grant == "authorization_code") {
            auto issued = state.redeem_code(string_member(body, "code"));
            if (!issued) return oauth_error(res, 403, "invalid_grant", "unknown or used authorization code");
            if (issued->client_id != string_member(body, "client_id"))
                return oauth_error(res, 403, "invalid_grant", "client_id does not match");
            if (issued->redirect_uri != string_member(body, "redirect_uri"))
                return oauth_error(res, 403, "invalid_grant", "redirect_uri does not match");
            if (issued->code_challenge != s256(string_member(body, "code_verifier")))
                return oauth_error(res, 403, "invalid_grant", "code_verifier does not match the challenge");
            bool offline = issued->code_challenge_method == "S256+offline";
            auto [access, refresh] = state.issue_tokens(DEFAULT_EMAIL, offline);
            Json out = {{"access_token", access}, {"token_type", "Bearer"}, {"expires_in", 86400}};
            if (refresh) out["refresh_token"] = *refresh;
            return answer_json(res, out);
        }
        if (grant == "refresh_token") {
            auto email = state.email_for_refresh_token(string_member(body, "refresh_token"));
            if (!email) return oauth_error(res, 403, "invalid_grant", "unknown refresh token");
            auto [access, refresh] = state.issue_tokens(*email, true);
            return answer_json(res, {{"access_token", access},
                                     {"refresh_token", *refresh},
                                     {"token_type", "Bearer"},
                                     {"expires_in", 86400}});
        }
        oauth_error(res, 400, "unsupported_grant_type", "grant_type must be authorization_code or refresh_token");
    });

    state.get(server, "/idp/userinfo", [&state](const httplib::Request& req, httplib::Response& res) {
        auto header = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        std::optional<std::string> email;
        if (header.rfind(prefix, 0) == 0) email = state.email_for_access_token(header.substr(prefix.size()));
        if (!email) return oauth_error(res, 401, "invalid_token", "the access token is not valid");
        answer_json(res, {{"sub", "dev|" + *email}, {"email", *email}, {"email_verified", true}});
    });
}

}  // namespace devservice
