#pragma once
// One browser sign-in attempt: OAuth 2.0 authorization code with PKCE
// (RFC 6749, RFC 7636), completed through the system browser and a one-shot
// loopback listener on 127.0.0.1:12649.
//
// The flow answers the tokens or an error text; "__login_cancelled__" means
// the attempt was cancelled through its channel. It stores and emits nothing.
// Its pure parts have files of their own: the addresses (sign_in_address.hpp),
// the browser's request (callback_request.hpp), the pages written back
// (callback_pages.hpp) and the code's exchange (code_exchange.hpp). Here stay
// the callback port's gate within this process, the listener and the steps
// of one attempt.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "auth/auth_state.hpp"
#include "auth/cancel_channel.hpp"
#include "base/result.hpp"

namespace penwick::auth {

inline constexpr std::uint16_t LOGIN_CALLBACK_PORT = 12649;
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

}  // namespace penwick::auth
