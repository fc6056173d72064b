#include "platform/linux/secret_credential_store.hpp"

#include <libsecret/secret.h>

namespace penwick::platform {

namespace linux_backend {

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "app.penwick.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

CredentialErrorKind classify(const GError* error) {
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) return CredentialErrorKind::Locked;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return CredentialErrorKind::NoEntry;
        return CredentialErrorKind::Platform;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
                return CredentialErrorKind::NoService;
            default:
                return CredentialErrorKind::Platform;
        }
    }
    // Failing to reach the session bus at all (no address, no socket, no
    // X11 display to autolaunch one) surfaces as an I/O or spawn error.
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_CANCELLED || error->code == G_IO_ERROR_TIMED_OUT)
            return CredentialErrorKind::Platform;
        return CredentialErrorKind::NoService;
    }
    if (error->domain == G_SPAWN_ERROR) return CredentialErrorKind::NoService;
    return CredentialErrorKind::Platform;
}

std::unexpected<CredentialError> failure(GError* error) {
    CredentialError out{classify(error), error->message ? error->message : ""};
    g_error_free(error);
    return std::unexpected(std::move(out));
}

// Why nothing came back where an item exists: its collection is locked and
// the user dismissed the unlock prompt (libsecret then answers nothing, not
// an error). Looks without unlocking, so it prompts for nothing.
bool locked_item_exists(const std::string& service, const std::string& user) {
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", service.c_str(), "user", user.c_str(), nullptr);
    if (!attributes) return false;
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_error_free(error);
        return false;
    }
    bool locked = false;
    for (GList* item = items; item; item = item->next)
        locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
    g_list_free_full(items, g_object_unref);
    return locked;
}

CredentialError nothing_came_back(const std::string& service, const std::string& user) {
    if (locked_item_exists(service, user))
        return CredentialError{CredentialErrorKind::Locked, "the unlock was dismissed"};
    return CredentialError{CredentialErrorKind::NoEntry, {}};
}

class SecretEntry : public CredentialEntry {
public:
    SecretEntry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}

    CredentialResult<std::string> get_password() override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(), "user",
                                                    user_.c_str(), nullptr);
        if (error) return failure(error);
        if (!secret) return std::unexpected(nothing_came_back(service_, user_));
        std::string text(secret);
        secret_password_free(secret);
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return std::unexpected(CredentialError{CredentialErrorKind::BadData, {}});
        return text;
    }

    CredentialResult<void> set_password(std::string_view secret) override {
        std::string text(secret);
        std::string label = "Penwick: " + user_ + " (" + service_ + ")";
        GError* error = nullptr;
        gboolean stored =
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr,
                                       &error, "service", service_.c_str(), "user", user_.c_str(), nullptr);
        if (error) return failure(error);
        if (!stored)
            return std::unexpected(CredentialError{CredentialErrorKind::Platform, "the secret was not stored"});
        return {};
    }

    CredentialResult<void> delete_credential() override {
        GError* error = nullptr;
        gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "user",
                                                      user_.c_str(), nullptr);
        if (error) return failure(error);
        if (!removed) return std::unexpected(nothing_came_back(service_, user_));
        return {};
    }

private:
    std::string service_;
    std::string user_;
};

}  // namespace

CredentialResult<std::unique_ptr<CredentialEntry>> SecretCredentialStore::open(std::string_view service,
                                                                               std::string_view user) {
    if (service.empty() || user.empty())
        return std::unexpected(CredentialError{CredentialErrorKind::Invalid, "service and user must not be empty"});
    std::string s(service), u(user);
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr) ||
        !g_utf8_validate(u.data(), static_cast<gssize>(u.size()), nullptr) || s.find('\0') != std::string::npos ||
        u.find('\0') != std::string::npos)
        return std::unexpected(CredentialError{CredentialErrorKind::Invalid, "service and user must be UTF-8 text"});
    return std::make_unique<SecretEntry>(std::move(s), std::move(u));
}

}  // namespace linux_backend

std::shared_ptr<CredentialStore> platform_credential_store() {
    return std::make_shared<linux_backend::SecretCredentialStore>();
}

}  // namespace penwick::platform
