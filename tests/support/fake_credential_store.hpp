#pragma once
// An in-memory credential store for tests, with scripted failures. Like the
// Secret Service it refuses names that cannot name an entry and reports a
// stored secret that is not UTF-8 as BadData.
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/white_space.hpp"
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
        if (service.empty() || user.empty())
            return std::unexpected(CredentialError{CredentialErrorKind::Invalid, "service and user must not be empty"});
        if (!is_utf8_text(service) || !is_utf8_text(user))
            return std::unexpected(
                CredentialError{CredentialErrorKind::Invalid, "service and user must be UTF-8 text"});
        return std::make_unique<Entry>(shared_from_this(), std::string(service), std::string(user));
    }

    // Well-formed UTF-8 without NUL characters: no overlong forms, surrogates
    // or code points past U+10FFFF.
    static bool is_utf8_text(std::string_view text) {
        static constexpr char32_t LEAST[] = {0, 0x80, 0x800, 0x10000};
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = 0;
            const char32_t code = decode_utf8_at(text, i, length);
            if (length == 0 || code == 0) return false;
            if (code < LEAST[length - 1] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
            i += length;
        }
        return true;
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
            if (!is_utf8_text(it->second)) return std::unexpected(CredentialError{CredentialErrorKind::BadData, {}});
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
            if (store_->secrets.erase(key_) == 0)
                return std::unexpected(CredentialError{CredentialErrorKind::NoEntry, {}});
            return {};
        }

    private:
        std::shared_ptr<FakeCredentialStore> store_;
        std::pair<std::string, std::string> key_;
    };
};

}  // namespace penwick::platform
