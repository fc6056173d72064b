#pragma once
// Renewal of the access token with the refresh token, and the silent renewal
// at start.
#include <string>

#include "auth/auth_state.hpp"
#include "base/result.hpp"
#include "host/app.hpp"

namespace penwick::auth {

// Asks the identity provider for new tokens; installs nothing.
Result<TokenPair> request_token_refresh(const std::string& refresh_token);

// Renews with the refresh token held in `auth`, installs the answer through
// store_tokens and emits "auth-token-refreshed", then "auth-changed".
Result<void> refresh_and_store_tokens(host::App& app, AuthState& auth);

// The start-up task: loads the stored refresh token, raises the start-up
// signal before any request, and renews silently. Started by set-up without
// waiting; answers nothing.
void startup_silent_refresh(host::App& app, AuthState& auth);

}  // namespace penwick::auth
