#include "auth/sign_in_address.hpp"

#include "auth/encoding.hpp"
#include "base/build_config.hpp"

namespace penwick::auth {

std::string login_redirect_uri() { return std::string(build_config::WEBSITE_BASE_URL) + "/auth-forward"; }

std::string sign_in_address(const PkcePair& pkce, const std::string& state, const DeviceInfo& device) {
    std::string url = build_config::AUTH_BASE_URL;
    url += "/authorize?response_type=code&client_id=";
    url += build_config::OAUTH_CLIENT_ID;
    url += "&redirect_uri=" + percent_encode(login_redirect_uri());
    url += "&scope=" + percent_encode(LOGIN_SCOPE);
    url += "&state=" + state;
    url += "&code_challenge=" + pkce.challenge;
    url += "&code_challenge_method=S256";
    url += "&audience=" + percent_encode(build_config::DEFAULT_API_BASE_URL);
    url += "&device_id=" + percent_encode(device.device_id);
    url += "&os=" + percent_encode(device.os);
    url += "&arch=" + percent_encode(device.arch);
    url += "&app_version=" + percent_encode(device.app_version);
    url += "&locale=" + percent_encode(device.locale);
    return url;
}

}  // namespace penwick::auth
