#include "auth/commands.hpp"

#include <exception>
#include <future>

#include "auth/diagnostics.hpp"
#include "auth/token_refresh.hpp"
#include "auth/token_store.hpp"
#include "base/build_config.hpp"
#include "net/http_client.hpp"
#include "runtime/runtime.hpp"

namespace penwick::auth {

namespace {

// Starts the flow as its own task; the handle carries its outcome or the
// exception that ended it (which the runtime also reports as fatal).
LoginTaskHandle spawn_login_flow(CancelReceiver cancel, LoginFlowOptions options) {
    auto promise = std::make_shared<std::promise<LoginOutcome>>();
    auto handle = promise->get_future();
    runtime::Runtime::global().spawn([promise, cancel = std::move(cancel), options = std::move(options)] {
        try {
            promise->set_value(run_login_flow(cancel, options));
        } catch (...) {
            promise->set_exception(std::current_exception());
            throw;
        }
    });
    return handle;
}

LoginOutcome await_login_task(LoginTaskHandle& handle) {
    try {
        return handle.get();
    } catch (const std::exception& error) {
        return fail(std::string("login task panicked: ") + error.what());
    } catch (...) {
        return fail("login task panicked: unknown failure");
    }
}

}  // namespace

Result<OrderedJson> login(host::App& app, AuthState& auth, const LoginFlowOptions& options) {
    // This call's attempt replaces any older one, which is cancelled.
    auto [sender, receiver] = make_cancel_channel();
    LoginAttempt attempt{std::make_shared<CancelSender>(std::move(sender)), std::make_shared<int>(0)};
    const std::shared_ptr<const void> attempt_id = attempt.attempt_id;
    auto older = auth.login_attempt.replace(std::move(attempt));
    if (older) {
        older->cancel_sender->notify();
        older->cancel_sender->close();
        older.reset();
    }

    // A flow parked by an older call is waited for (its result is dropped).
    if (auto parked = auth.login_task.take()) {
        if (parked->valid()) parked->wait();
    }

    auth.login_task.set(spawn_login_flow(std::move(receiver), options));
    auto mine = auth.login_task.take();
    LoginOutcome outcome = mine ? await_login_task(*mine) : LoginOutcome(fail(LOGIN_CANCELLED));

    if (!outcome && outcome.error() == LOGIN_CANCELLED) {
        print_line("[auth] login attempt superseded by newer click");
        return nullptr;
    }
    // Only this call's own attempt is cleared; a newer one stays.
    if (auto own = auth.login_attempt.take_if(attempt_id)) own->cancel_sender->close();
    if (!outcome) return std::unexpected(outcome.error());

    auto entry = open_refresh_token_entry();
    if (!entry) return fail("keyring error: " + entry.error().message());
    if (!outcome->refresh_token)
        print_line(
            "[auth] login: Auth0 did not return a refresh_token — check 'Allow Offline Access' in Auth0 "
            "dashboard and that offline_access scope is granted");
    store_tokens_owned(auth, std::move(outcome->access_token), std::move(outcome->refresh_token), **entry);
    (void)app.emit_all("auth-changed", nullptr);
    return nullptr;
}

Result<OrderedJson> logout(AuthState& auth) {
    auto entry = open_refresh_token_entry();
    auth.clear_access_token();
    auth.clear_refresh_token();
    if (entry) {
        if (auto deleted = (*entry)->delete_credential(); !deleted)
            print_line("[keyring] delete_from_entry failed: " + deleted.error().message());
    }
    return nullptr;
}

Result<OrderedJson> refresh_token(AuthState& auth) {
    auto refresh = auth.get_refresh_token();
    if (!refresh) return fail("no-refresh-token");
    auto tokens = request_token_refresh(*refresh);
    if (!tokens) return std::unexpected(tokens.error());
    auto entry = open_refresh_token_entry();
    if (!entry) return fail("keyring error: " + entry.error().message());
    store_tokens(auth, *tokens, **entry);
    return nullptr;
}

Result<OrderedJson> get_auth_status(AuthState& auth) {
    OrderedJson signed_out = {{"logged_in", false}, {"email", nullptr}};
    auto access = auth.get_access_token();
    if (!access) return signed_out;
    auto client = net::HttpClient::build(net::ClientKind::IdentityProvider);
    if (!client) return signed_out;
    // The status decides; a body that breaks off after a 2xx head only loses the e-mail.
    auto received = client->send_receiving(net::Request::get(std::string(build_config::AUTH_BASE_URL) + "/userinfo")
                                               .header("Authorization", "Bearer " + *access));
    if (!received || !received->response.is_success()) return signed_out;
    OrderedJson status = {{"logged_in", true}, {"email", nullptr}};
    if (received->body_error) return status;
    auto body = Json::parse(received->response.body, nullptr, false);
    if (!body.is_discarded() && body.is_object() && body.contains("email") && body["email"].is_string())
        status["email"] = body["email"].get<std::string>();
    return status;
}

}  // namespace penwick::auth
