#pragma once
// Trading the sign-in's authorization code for the tokens at the identity
// provider (RFC 6749 4.1.3, with the PKCE verifier of RFC 7636): the request,
// the reading of its answer, and the exchange that sends one and reads the
// other.
#include <expected>
#include <string>

#include "auth/auth_state.hpp"
#include "net/http_client.hpp"

namespace penwick::auth {

// Why the exchange failed: the text for the browser's page and the flow's answer.
struct ExchangeRefusal {
    const char* page_message;
    std::string answer;
};

using ExchangeOutcome = std::expected<TokenPair, ExchangeRefusal>;

// POST AUTH_BASE_URL + "/oauth/token" with the client id, the code, the
// verifier, the grant type and the redirect address as JSON.
net::Request code_exchange_request(const std::string& code, const std::string& verifier);

// The tokens in the identity provider's answer: a success status and a JSON
// object with a text "access_token" (and, when present as text,
// "refresh_token").
ExchangeOutcome read_code_exchange_answer(const net::HttpClient::Received& received);

// Sends the request through a new identity-provider client and reads the answer.
ExchangeOutcome exchange_code(const std::string& code, const std::string& verifier);

}  // namespace penwick::auth
