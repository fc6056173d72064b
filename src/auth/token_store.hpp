#pragma once
// The refresh token's credential-store entry (service "penwick", user
// "refresh_token") and the routines that install, load and delete tokens.
// Only the refresh token is ever stored; the access token lives in memory.
#include <memory>
#include <optional>
#include <string>

#include "auth/auth_state.hpp"
#include "base/result.hpp"
#include "platform/credential_store.hpp"

namespace penwick::auth {

inline constexpr const char* KEYRING_SERVICE = "penwick";
inline constexpr const char* KEYRING_USER = "refresh_token";

// Opens the entry in the program's credential store.
platform::CredentialResult<std::unique_ptr<platform::CredentialEntry>> open_refresh_token_entry();

// Installs new tokens: the access token, then (when the pair has one) the
// refresh token, then writes the refresh token to `entry`. A failed write
// prints "[keyring] save_to_entry failed: …" and changes nothing else.
void store_tokens(AuthState& auth, const TokenPair& tokens, platform::CredentialEntry& entry);
void store_tokens_owned(AuthState& auth, std::string access_token, std::optional<std::string> refresh_token,
                        platform::CredentialEntry& entry);

// Opens the entry and reads its secret; the error in its diagnostic form.
Result<std::string> read_refresh_token_entry();
// Opens the entry and deletes its secret.
Result<void> delete_refresh_token_entry();

// Reads the stored refresh token on a short-lived thread and waits for it,
// printing one "[keyring] …" line (the token's length, never the token).
std::optional<std::string> load_refresh_token();

// Deletes the stored refresh token on a short-lived thread and waits for it;
// every outcome passes silently.
void delete_stored_refresh_token();

}  // namespace penwick::auth
