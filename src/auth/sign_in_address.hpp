#pragma once
// The addresses of the browser sign-in: the one the browser opens at the
// identity provider, and the redirect that brings its answer back through the
// website's forwarding page.
#include <string>

#include "auth/device_info.hpp"
#include "auth/pkce.hpp"

namespace penwick::auth {

inline constexpr const char* LOGIN_SCOPE = "openid profile email offline_access";

// The redirect address: WEBSITE_BASE_URL + "/auth-forward".
std::string login_redirect_uri();

// The sign-in address with its parameters in their fixed order.
std::string sign_in_address(const PkcePair& pkce, const std::string& state, const DeviceInfo& device);

}  // namespace penwick::auth
