#pragma once
// The signed-in user's tokens for the life of the process, the start-up
// signal of the silent refresh and the two locks through which a newer
// sign-in attempt replaces a running one.
//
// Each token sits behind its own reader-writer lock, held only for a copy or
// a replacement. No code path holds two of AuthState's locks at once. Every
// token set here is remembered as a secret of the run (base/secret_values.hpp).
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "auth/cancel_channel.hpp"
#include "base/result.hpp"
#include "base/secret_values.hpp"
#include "runtime/guarded.hpp"
#include "runtime/signal.hpp"

namespace penwick::auth {

// The tokens one answer of the identity provider brings.
struct TokenPair {
    std::string access_token;
    std::optional<std::string> refresh_token;  // present only when the answer held one
    bool operator==(const TokenPair&) const = default;
};

// One sign-in attempt, as the login command registers it.
struct LoginAttempt {
    std::shared_ptr<CancelSender> cancel_sender;
    // Compared by identity (address), never by value.
    std::shared_ptr<const void> attempt_id;
};

// The login-attempt lock: the attempt currently allowed to finish. Each
// operation is one short exchange under the lock.
class LoginAttemptSlot {
public:
    // Puts `attempt` in and answers the one that was there.
    std::optional<LoginAttempt> replace(LoginAttempt attempt) {
        std::lock_guard lock(mutex_);
        return std::exchange(current_, std::move(attempt));
    }
    // Takes the attempt out only when it is the one with `attempt_id`.
    std::optional<LoginAttempt> take_if(const std::shared_ptr<const void>& attempt_id) {
        std::lock_guard lock(mutex_);
        if (!current_ || current_->attempt_id != attempt_id) return std::nullopt;
        return std::exchange(current_, std::nullopt);
    }
    bool holds(const std::shared_ptr<const void>& attempt_id) const {
        std::lock_guard lock(mutex_);
        return current_ && current_->attempt_id == attempt_id;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return !current_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<LoginAttempt> current_;
};

// The handle of a running sign-in flow task: its outcome, or the exception
// that ended it abnormally. Dropping the handle detaches the task.
using LoginOutcome = Result<TokenPair>;
using LoginTaskHandle = std::future<LoginOutcome>;

class AuthState {
public:
    AuthState() = default;
    AuthState(const AuthState&) = delete;
    AuthState& operator=(const AuthState&) = delete;

    // Raised once by the silent refresh at start as soon as it knows whether
    // a stored refresh token exists; waiters use `wait_for`.
    runtime::OnceSignal startup_ready;

    std::optional<std::string> get_access_token() const {
        std::shared_lock lock(access_mutex_);
        return access_token_;
    }
    void set_access_token(std::string token) {
        remember_secret(token);
        std::unique_lock lock(access_mutex_);
        access_token_ = std::move(token);
    }
    void clear_access_token() {
        std::unique_lock lock(access_mutex_);
        access_token_.reset();
    }

    std::optional<std::string> get_refresh_token() const {
        std::shared_lock lock(refresh_mutex_);
        return refresh_token_;
    }
    // In memory only; the credential store is written by store_tokens.
    void set_refresh_token(std::string token) {
        remember_secret(token);
        std::unique_lock lock(refresh_mutex_);
        refresh_token_ = std::move(token);
    }
    // In memory only; the access token is not touched.
    void clear_refresh_token() {
        std::unique_lock lock(refresh_mutex_);
        refresh_token_.reset();
    }

    void signal_startup_ready() { startup_ready.raise(); }

    // The attempt currently allowed to finish.
    LoginAttemptSlot login_attempt;
    // Parking place of a just-started flow's task handle.
    runtime::Guarded<std::optional<LoginTaskHandle>> login_task;

private:
    mutable std::shared_mutex access_mutex_;
    std::optional<std::string> access_token_;
    mutable std::shared_mutex refresh_mutex_;
    std::optional<std::string> refresh_token_;
};

}  // namespace penwick::auth
