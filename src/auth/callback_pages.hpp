#pragma once
// The whole HTTP responses the sign-in's listener writes back to the browser:
// a "Login failed" page, with or without the reason, and the redirect to the
// website's signed-in page.
#include <string>
#include <string_view>

namespace penwick::auth {

// A 400 page naming `message` (HTML-escaped).
std::string login_error_page(std::string_view message);
// A 400 page without a reason, for an error the identity provider reported.
std::string login_fixed_error_page();
// A 303 to WEBSITE_BASE_URL + "/authenticated".
std::string login_success_redirect();

}  // namespace penwick::auth
