#pragma once
// One browser sign-in attempt: OAuth 2.0 authorization code with PKCE
// (RFC 6749, RFC 7636), completed through the system browser and a one-shot
// loopback listener on 127.0.0.1:12649.
//
// The flow answers the tokens or an error text; "__login_cancelled__" means
// the attempt was cancelled through its channel. It stores and emits nothing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_state.hpp"
#include "auth/cancel_channel.hpp"
#include "auth/device_info.hpp"
#include "auth/pkce.hpp"
#include "base/result.hpp"

namespace penwick::auth {

inline constexpr std::uint16_t LOGIN_CALLBACK_PORT = 12649;
inline constexpr const char* LOGIN_SCOPE = "openid profile email offline_access";
inline constexpr const char* LOGIN_CANCELLED = "__login_cancelled__";
inline constexpr const char* LOGIN_TIMED_OUT = "Login timed out — no callback received within 2 minutes";

struct LoginFlowOptions {
    // How long the listener waits for the browser (and the read after it).
    std::chrono::milliseconds wait = std::chrono::seconds(120);
    // How long a new attempt waits for an older, cancelled one in this
    // process to release the callback port before it binds.
    std::chrono::milliseconds port_release_wait = std::chrono::seconds(2);
    // Opens the sign-in address; the platform's default browser when empty.
    std::function<Result<void>(const std::string& url)> open_browser;
};

LoginOutcome run_login_flow(CancelReceiver cancel, const LoginFlowOptions& options = {});

// The redirect address: WEBSITE_BASE_URL + "/auth-forward".
std::string login_redirect_uri();

// The sign-in address with its parameters in their fixed order.
std::string sign_in_address(const PkcePair& pkce, const std::string& state, const DeviceInfo& device);

// The values of a callback request's query that the flow reads.
struct CallbackQuery {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

// Reads the first line of a callback request: the query's known keys, or
// "Invalid callback request" / "No query parameters in callback".
Result<CallbackQuery> parse_callback_request(std::string_view bytes);

// Reads a query text ("a=1&b=2") for the four keys.
CallbackQuery parse_callback_query(std::string_view query);

// The whole responses the listener writes back.
std::string login_error_page(std::string_view message);
std::string login_fixed_error_page();
std::string login_success_redirect();

}  // namespace penwick::auth
