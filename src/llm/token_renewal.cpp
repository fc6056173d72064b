// The sign-in side's renewal routines as the service clients call them.
#include "auth/token_refresh.hpp"
#include "auth/token_store.hpp"
#include "llm/service.hpp"

namespace penwick::llm {

const TokenRenewal& default_token_renewal() {
    static const TokenRenewal renewal{
        [](host::App& app, auth::AuthState& state) { return auth::refresh_and_store_tokens(app, state); },
        [] { auth::delete_stored_refresh_token(); },
    };
    return renewal;
}

}  // namespace penwick::llm
