#pragma once
// The account commands the page calls. Plain functions: the dispatcher runs
// each call as its own task and passes the application handle and AuthState.
#include "auth/auth_state.hpp"
#include "auth/login_flow.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "host/app.hpp"

namespace penwick::auth {

// Runs a browser sign-in; null on success and when a newer call replaced
// this one, else the flow's error text. Success emits "auth-changed".
Result<OrderedJson> login(host::App& app, AuthState& auth, const LoginFlowOptions& options = {});

// Forgets both tokens and deletes the stored refresh token; always null.
Result<OrderedJson> logout(AuthState& auth);

// Renews the tokens; null, "no-refresh-token" or the renewal's error text. No event.
Result<OrderedJson> refresh_token(AuthState& auth);

// {"logged_in": bool, "email": string|null}, in that order; never an error.
Result<OrderedJson> get_auth_status(AuthState& auth);

}  // namespace penwick::auth
