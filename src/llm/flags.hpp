#pragma once
// The service's feature flags.
#include <string>
#include <string_view>

#include "auth/auth_state.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "host/app.hpp"
#include "llm/service.hpp"

namespace penwick::llm {

// One JSON object, white space around it allowed; a repeated name keeps its last value.
Result<Json> parse_feature_flags(std::string_view body);

// The flags from `api_host` + "/v1/flags". A refused request renews the
// tokens but is not repeated.
Result<Json> fetch_feature_flags(host::App& app, auth::AuthState& auth, const std::string& api_host,
                                 const TokenRenewal& renewal = default_token_renewal());

}  // namespace penwick::llm
