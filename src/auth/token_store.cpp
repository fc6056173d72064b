#include "auth/token_store.hpp"

#include <exception>
#include <thread>

#include "auth/diagnostics.hpp"
#include "base/fatal.hpp"
#include "platform/threads.hpp"

namespace penwick::auth {

platform::CredentialResult<std::unique_ptr<platform::CredentialEntry>> open_refresh_token_entry() {
    return platform::credential_store()->open(KEYRING_SERVICE, KEYRING_USER);
}

void store_tokens_owned(AuthState& auth, std::string access_token, std::optional<std::string> refresh_token,
                        platform::CredentialEntry& entry) {
    auth.set_access_token(std::move(access_token));
    if (!refresh_token) return;
    auth.set_refresh_token(*refresh_token);
    // Both locks are released by now; the store is written last.
    if (auto written = entry.set_password(*refresh_token); !written)
        print_line("[keyring] save_to_entry failed: " + written.error().message());
}

void store_tokens(AuthState& auth, const TokenPair& tokens, platform::CredentialEntry& entry) {
    store_tokens_owned(auth, tokens.access_token, tokens.refresh_token, entry);
}

Result<std::string> read_refresh_token_entry() {
    auto entry = open_refresh_token_entry();
    if (!entry) return fail(entry.error().diagnostic());
    auto secret = (*entry)->get_password();
    if (!secret) return fail(secret.error().diagnostic());
    return std::move(*secret);
}

Result<void> delete_refresh_token_entry() {
    auto entry = open_refresh_token_entry();
    if (!entry) return fail(entry.error().diagnostic());
    auto deleted = (*entry)->delete_credential();
    if (!deleted) return fail(deleted.error().diagnostic());
    return {};
}

namespace {
// Runs `work` on a new thread and waits for it; none when it ended abnormally.
template <class F>
auto on_short_thread(F work) -> std::optional<decltype(work())> {
    std::optional<decltype(work())> outcome;
    try {
        std::thread worker = platform::start_thread([&] {
            try {
                outcome.emplace(work());
            } catch (...) {
                outcome.reset();
            }
        });
        worker.join();
    } catch (const std::system_error& error) {
        fatal(std::string("failed to start a thread: ") + error.what());
    }
    return outcome;
}
}  // namespace

std::optional<std::string> load_refresh_token() {
    auto outcome = on_short_thread([] { return read_refresh_token_entry(); });
    if (!outcome) {
        print_line("[keyring] FAILED to load refresh token: thread panicked");
        return std::nullopt;
    }
    if (!*outcome) {
        print_line("[keyring] FAILED to load refresh token: " + outcome->error());
        return std::nullopt;
    }
    print_line("[keyring] refresh token loaded successfully (" + std::to_string((*outcome)->size()) + " chars)");
    return std::move(**outcome);
}

void delete_stored_refresh_token() {
    (void)on_short_thread([] { return delete_refresh_token_entry(); });
}

}  // namespace penwick::auth
