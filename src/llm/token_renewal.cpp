// The sign-in side's renewal routines as the service clients call them.
//
// Seam: the renewal (`refresh_and_store_tokens`) and the removal of the
// stored refresh token (`delete_stored_refresh_token`) belong to the auth
// layer. Until that layer offers them, the renewal fails, which the callers
// handle as a refused renewal.
#include "llm/service.hpp"

namespace penwick::llm {

const TokenRenewal& default_token_renewal() {
    static const TokenRenewal renewal{
        [](host::App&, auth::AuthState&) -> Result<void> { return fail("token renewal is not available"); },
        [] {},
    };
    return renewal;
}

}  // namespace penwick::llm
