#pragma once
// An in-memory credential store for tests, with scripted failures.
#include <map>
#include <mutex>
#include <optional>

#include "platform/credential_store.hpp"

namespace penwick::platform {

class FakeCredentialStore : public CredentialStore, public std::enable_shared_from_this<FakeCredentialStore> {
public:
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::string> secrets;
    // A set error makes every such call fail with it.
    std::optional<CredentialError> open_error;
    std::optional<CredentialError> read_error;
    std::optional<CredentialError> write_error;
    std::optional<CredentialError> delete_error;
    int writes = 0;
    int deletes = 0;

    std::optional<std::string> secret(const std::string& service, const std::string& user) {
        std::lock_guard lock(mutex);
        auto it = secrets.find({service, user});
        if (it == secrets.end()) return std::nullopt;
        return it->second;
    }

    CredentialResult<std::unique_ptr<CredentialEntry>> open(std::string_view service, std::string_view user) override {
        std::lock_guard lock(mutex);
        if (open_error) return std::unexpected(*open_error);
        return std::make_unique<Entry>(shared_from_this(), std::string(service), std::string(user));
    }

private:
    class Entry : public CredentialEntry {
    public:
        Entry(std::shared_ptr<FakeCredentialStore> store, std::string service, std::string user)
            : store_(std::move(store)), key_(std::move(service), std::move(user)) {}
        CredentialResult<std::string> get_password() override {
            std::lock_guard lock(store_->mutex);
            if (store_->read_error) return std::unexpected(*store_->read_error);
            auto it = store_->secrets.find(key_);
            if (it == store_->secrets.end()) return std::unexpected(CredentialError{CredentialErrorKind::NoEntry, {}});
            return it->second;
        }
        CredentialResult<void> set_password(std::string_view secret) override {
            std::lock_guard lock(store_->mutex);
            ++store_->writes;
            if (store_->write_error) return std::unexpected(*store_->write_error);
            store_->secrets[key_] = std::string(secret);
            return {};
        }
        CredentialResult<void> delete_credential() override {
            std::lock_guard lock(store_->mutex);
            ++store_->deletes;
            if (store_->delete_error) return std::unexpected(*store_->delete_error);
            if (store_->secrets.erase(key_) == 0) return std::unexpected(CredentialError{CredentialErrorKind::NoEntry, {}});
            return {};
        }

    private:
        std::shared_ptr<FakeCredentialStore> store_;
        std::pair<std::string, std::string> key_;
    };
};

}  // namespace penwick::platform
